// Touch on the page: a finger on the canvas is a mouse that needs no
// capture, and the on-screen keys are keys.
//
//   - A drag moves the PC's mouse by the finger's motion in CSS pixels, as
//     the captured mouse moves it (the same mickey accumulator and
//     sensitivity in the back-end), with a button held: dragButton() says
//     which (tankfield: the right one, which scrolls, or the left one,
//     which aims, by the page's switch; hlstest: none, the pointer only).
//     A finger held still for kHoldMs holds the button without motion.
//   - A tap (a touch that ends before it moved kSlopPx or was held) is a
//     click of the left button.
//   - An on-screen key (a button with data-key="KeyboardEvent code") is
//     the key pressed on its own, into the same queue as a real key.
//
// DosTouch.attach({ canvas, keys, dragButton, send, sendKey }): send(event)
// queues a back-end event ([kind, a, b]); sendKey(code) a key by its code.
'use strict';

(function () {
  const kSlopPx = 6;
  const kHoldMs = 200;
  const kTouchDown = 11, kTouchUp = 12, kTouchMove = 13;

  function attach({ canvas, keys, dragButton, send, sendKey }) {
    let finger = null;  // { id, startX, startY, x, y, button, dragging, timer }
    let restX = 0, restY = 0;  // motion not yet a whole CSS pixel

    function move(dx, dy) {
      restX += dx;
      restY += dy;
      const wx = Math.trunc(restX), wy = Math.trunc(restY);
      restX -= wx;
      restY -= wy;
      if (wx || wy) send([kTouchMove, wx, wy]);
    }

    function beginDrag() {
      if (!finger || finger.dragging) return;
      clearTimeout(finger.timer);
      finger.dragging = true;
      finger.button = dragButton();
      restX = restY = 0;
      if (finger.button) send([kTouchDown, finger.button]);
      // The motion so far counts: a drag covers the finger's whole way.
      move(finger.x - finger.startX, finger.y - finger.startY);
    }

    function endTouch(tap) {
      clearTimeout(finger.timer);
      if (finger.dragging) {
        if (finger.button) send([kTouchUp, finger.button]);
      } else if (tap) {
        send([kTouchDown, 1]);
        send([kTouchUp, 1]);
      }
      finger = null;
    }

    const find = (list) => finger && Array.from(list).find((t) => t.identifier === finger.id);

    canvas.addEventListener('touchstart', (e) => {
      e.preventDefault();  // no scrolling, no zoom, no mouse events made up from the touch
      if (finger) return;  // one finger drives the mouse; others are ignored
      const t = e.changedTouches[0];
      finger = { id: t.identifier, startX: t.clientX, startY: t.clientY, x: t.clientX, y: t.clientY,
                 button: 0, dragging: false, timer: 0 };
      // Held still, it is a drag without motion yet (the button held): but
      // a still finger of hlstest, which drags without a button, stays a tap.
      if (dragButton()) finger.timer = setTimeout(beginDrag, kHoldMs);
    }, { passive: false });

    canvas.addEventListener('touchmove', (e) => {
      e.preventDefault();
      const t = find(e.changedTouches);
      if (!t) return;
      const dx = t.clientX - finger.x, dy = t.clientY - finger.y;
      finger.x = t.clientX;
      finger.y = t.clientY;
      if (finger.dragging) {
        move(dx, dy);
      } else if (Math.hypot(finger.x - finger.startX, finger.y - finger.startY) >= kSlopPx) {
        beginDrag();
      }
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
