// Touch on the page: a finger on the canvas is a mouse that needs no
// capture, and the on-screen keys are keys.
//
//   - A finger on the canvas holds a button while it stays there, and its
//     motion in CSS pixels moves the PC's mouse as the captured mouse's
//     does (the same mickey accumulator and sensitivity in the back-end):
//     dragButton() says which button (tankfield: the right one, which
//     scrolls, or the left one, which aims, by the page's switch; hlstest:
//     none, the pointer only). The button goes down when the finger does,
//     so a drag's first motion reaches the PC after its press, as a
//     mouse's does.
//   - A second finger on the canvas while the first holds the right button
//     makes it the left one (the right goes up, the left down): a drag that
//     scrolls becomes one that aims, with no need for the page's switch.
//   - A tap (a touch that ends within kSlopPx of where it began) is a click
//     of the left button: with the left button held already, that is all;
//     otherwise a left click follows the release.
//   - An on-screen key (a button with data-key="KeyboardEvent code") is
//     the key pressed on its own, into the same queue as a real key.
//
// DosTouch.attach({ canvas, keys, dragButton, send, sendKey }): send(event)
// queues a back-end event ([kind, a, b]); sendKey(code) a key by its code.
'use strict';

(function () {
  const kSlopPx = 6;
  const kTouchDown = 11, kTouchUp = 12, kTouchMove = 13;

  function attach({ canvas, keys, dragButton, send, sendKey }) {
    let finger = null;  // { id, startX, startY, x, y, button, far }
    let restX = 0, restY = 0;  // motion not yet a whole CSS pixel

    function move(dx, dy) {
      restX += dx;
      restY += dy;
      const wx = Math.trunc(restX), wy = Math.trunc(restY);
      restX -= wx;
      restY -= wy;
      if (wx || wy) send([kTouchMove, wx, wy]);
    }

    function endTouch(tap) {
      if (finger.button) send([kTouchUp, finger.button]);
      if (tap && !finger.far && finger.button !== 1) {
        send([kTouchDown, 1]);
        send([kTouchUp, 1]);
      }
      finger = null;
    }

    const find = (list) => finger && Array.from(list).find((t) => t.identifier === finger.id);

    canvas.addEventListener('touchstart', (e) => {
      e.preventDefault();  // no scrolling, no zoom, no mouse events made up from the touch
      if (finger) {
        // One finger drives the mouse; a second one turns scrolling into aiming.
        if (finger.button === 2) {
          send([kTouchUp, 2]);
          send([kTouchDown, 1]);
          finger.button = 1;
        }
        finger.far = true;  // no longer a tap
        return;
      }
      const t = e.changedTouches[0];
      finger = { id: t.identifier, startX: t.clientX, startY: t.clientY, x: t.clientX, y: t.clientY,
                 button: dragButton(), far: false };
      restX = restY = 0;
      if (finger.button) send([kTouchDown, finger.button]);
    }, { passive: false });

    canvas.addEventListener('touchmove', (e) => {
      e.preventDefault();
      const t = find(e.changedTouches);
      if (!t) return;
      move(t.clientX - finger.x, t.clientY - finger.y);
      finger.x = t.clientX;
      finger.y = t.clientY;
      if (Math.hypot(finger.x - finger.startX, finger.y - finger.startY) >= kSlopPx) finger.far = true;
    }, { passive: false });

    canvas.addEventListener('touchend', (e) => {
      e.preventDefault();
      if (find(e.changedTouches)) endTouch(true);
    }, { passive: false });
    canvas.addEventListener('touchcancel', (e) => {
      if (find(e.changedTouches)) endTouch(false);
    });

    // The on-screen keys: pressed at once, and never focused (so a real
    // Enter or Space does not press them again).
    if (keys) {
      for (const key of keys.querySelectorAll('[data-key]')) {
        key.addEventListener('click', (e) => {
          e.preventDefault();
          key.blur();
          sendKey(key.dataset.key);
        });
      }
    }
  }

  window.DosTouch = { attach };
})();
