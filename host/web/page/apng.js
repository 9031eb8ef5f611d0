// The page's video capture writer: the same animated PNG (APNG) as the
// window's (host/outputs/video_capture.cpp), deflated by the browser
// (CompressionStream) instead of zlib. Delays count retraces (1/60 s);
// each frame after the first holds only the rectangle that changed, its
// unchanged pixels transparent (blend OVER); a frame of another size covers
// the old picture and the new one, black where the new one does not reach
// (blend SOURCE); the canvas is the largest picture, the first frame the
// PNG's own image. Frames are compressed as they come; a recording keeps at
// most kLimitBytes of them (compressed, and raw while waiting).
'use strict';

(function () {
  const kLimitBytes = 256 * 1024 * 1024;
  const kLongestDelay = 65535;  // fcTL's delay is 16 bits
  const kBlendSource = 0, kBlendOver = 1;

  const crcTable = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crcTable[n] = c >>> 0;
  }

  function crc32(parts) {
    let c = 0xffffffff;
    for (const bytes of parts) {
      for (let i = 0; i < bytes.length; i++) c = crcTable[(c ^ bytes[i]) & 255] ^ (c >>> 8);
    }
    return (c ^ 0xffffffff) >>> 0;
  }

  function be32(value) {
    return new Uint8Array([value >>> 24, (value >>> 16) & 255, (value >>> 8) & 255, value & 255]);
  }

  // A chunk: length, type, data, CRC of type and data; as a list of parts.
  function chunk(type, ...data) {
    const name = new TextEncoder().encode(type);
    const length = data.reduce((sum, d) => sum + d.length, 0);
    return [be32(length), name, ...data, be32(crc32([name, ...data]))];
  }

  function frameControl(sequence, width, height, x, y, delay, blend) {
    const d = new Uint8Array(26);
    const v = new DataView(d.buffer);
    v.setUint32(0, sequence);
    v.setUint32(4, width);
    v.setUint32(8, height);
    v.setUint32(12, x);
    v.setUint32(16, y);
    v.setUint16(20, delay);
    v.setUint16(22, 60);  // delays count retraces
    d[24] = 0;  // dispose NONE
    d[25] = blend;
    return d;
  }

  async function deflate(bytes) {
    const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }

  // PNG rows (filter byte 0, then RGBA) of a width x height rectangle whose
  // pixel (c, r) is pixel(c, r, out, at).
  function rows(width, height, pixel) {
    const out = new Uint8Array((width * 4 + 1) * height);
    let at = 0;
    for (let r = 0; r < height; r++) {
      out[at++] = 0;
      for (let c = 0; c < width; c++, at += 4) pixel(c, r, out, at);
    }
    return out;
  }

  // The rectangle (x, y, width, height) of a picture, opaque, black where
  // the picture does not reach.
  function opaque(p, x, y, width, height) {
    return rows(width, height, (c, r, out, at) => {
      const px = x + c, py = y + r;
      if (px < p.width && py < p.height) {
        const i = (py * p.width + px) * 3;
        out[at] = p.rgb[i]; out[at + 1] = p.rgb[i + 1]; out[at + 2] = p.rgb[i + 2];
      }
      out[at + 3] = 255;
    });
  }

  // The smallest rectangle holding every pixel in which a and b (of one
  // size) differ, or null.
  function changedRectangle(a, b) {
    const rowBytes = a.width * 3;
    const rowSame = (r) => {
      for (let i = r * rowBytes, end = i + rowBytes; i < end; i++) if (a.rgb[i] !== b.rgb[i]) return false;
      return true;
    };
    let top = 0, bottom = a.height - 1;
    while (top < a.height && rowSame(top)) top++;
    if (top === a.height) return null;
    while (rowSame(bottom)) bottom--;
    let left = a.width, right = -1;
    for (let r = top; r <= bottom; r++) {
      const base = r * rowBytes;
      const differs = (c) => {
        const i = base + c * 3;
        return a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2];
      };
      for (let c = 0; c < left; c++) if (differs(c)) { left = c; break; }
      for (let c = a.width - 1; c > right; c--) if (differs(c)) { right = c; break; }
    }
    return { x: left, y: top, width: right - left + 1, height: bottom - top + 1 };
  }

  class ApngWriter {
    constructor(limitBytes = kLimitBytes) {
      this.limit = limitBytes;
      this.bytes = 0;         // compressed frames, and raw ones waiting
      this.first = null;      // the first picture
      this.firstDelay = 0;
      this.previous = null;   // the last picture added
      this.frames = [];       // the frames after the first
      this.width = 0;         // the canvas: the largest picture so far
      this.height = 0;
      this.retraces = 0;
    }

    // A new picture (RGB); false when the recording is over its bound.
    add(rgb, width, height) {
      const picture = { rgb: rgb.slice(), width, height };
      this.retraces++;
      if (!this.first) {
        this.first = this.previous = picture;
        this.firstDelay = 1;
        this.width = width;
        this.height = height;
        return true;
      }
      const before = this.previous;
      let frame;
      if (width === before.width && height === before.height) {
        const r = changedRectangle(before, picture);
        if (!r) {
          this.retraces--;
          return this.same();
        }
        const raw = rows(r.width, r.height, (c, row, out, at) => {
          const i = ((r.y + row) * width + r.x + c) * 3;
          const a = before.rgb, b = picture.rgb;
          if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) {
            out[at] = b[i]; out[at + 1] = b[i + 1]; out[at + 2] = b[i + 2]; out[at + 3] = 255;
          }
        });
        frame = { ...r, blend: kBlendOver, raw };
      } else {
        const w = Math.max(width, before.width), h = Math.max(height, before.height);
        frame = { x: 0, y: 0, width: w, height: h, blend: kBlendSource, raw: opaque(picture, 0, 0, w, h) };
      }
      this.previous = picture;
      this.width = Math.max(this.width, width);
      this.height = Math.max(this.height, height);
      return this.push(frame);
    }

    // One more retrace of the picture before.
    same() {
      this.retraces++;
      const last = this.frames[this.frames.length - 1];
      if (last ? last.delay < kLongestDelay : this.firstDelay < kLongestDelay) {
        if (last) last.delay++;
        else this.firstDelay++;
        return true;
      }
      // The same picture again, as a frame of one pixel.
      return this.push({ x: 0, y: 0, width: 1, height: 1, blend: kBlendOver,
                         raw: opaque(this.previous, 0, 0, 1, 1) });
    }

    push(frame) {
      const raw = frame.raw;
      delete frame.raw;
      frame.delay = 1;
      this.bytes += raw.length;
      frame.data = deflate(raw).then((d) => {
        this.bytes += d.length - raw.length;
        return d;
      });
      this.frames.push(frame);
      return this.bytes <= this.limit;
    }

    // The file, as a Blob.
    async finish() {
      const idat = await deflate(opaque(this.first, 0, 0, this.width, this.height));
      const header = new Uint8Array(13);
      new DataView(header.buffer).setUint32(0, this.width);
      new DataView(header.buffer).setUint32(4, this.height);
      header.set([8, 6, 0, 0, 0], 8);  // 8-bit RGBA, deflate, adaptive filters, no interlace
      const animation = new Uint8Array(8);
      new DataView(animation.buffer).setUint32(0, this.frames.length + 1);  // played over and over
      const parts = [new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        ...chunk('IHDR', header), ...chunk('acTL', animation),
        ...chunk('fcTL', frameControl(0, this.width, this.height, 0, 0, this.firstDelay, kBlendSource)),
        ...chunk('IDAT', idat)];
      let sequence = 1;
      for (const f of this.frames) {
        parts.push(...chunk('fcTL', frameControl(sequence++, f.width, f.height, f.x, f.y, f.delay, f.blend)));
        parts.push(...chunk('fdAT', be32(sequence++), await f.data));
      }
      parts.push(...chunk('IEND'));
      return new Blob(parts, { type: 'image/png' });
    }
  }

  window.DosApng = { ApngWriter, kLimitBytes };
})();
