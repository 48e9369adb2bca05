// The page's sound output, on the browser's audio thread: plays the blocks of
// the game's mix that the page posts (interleaved stereo floats), in order.
// It never waits: when no block is there it plays silence, and a queue grown
// past half a second (the page fed it while the output stood still) drops its
// oldest blocks, so the sound never lags the game by more.
'use strict';
class HoverkinOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.blocks = [];
    this.queued = 0;  // frames
    this.at = 0;      // frames of the first block already played
    this.peak = 0;    // the loudest sample played, told to the page as it grows
    this.port.onmessage = (e) => {
      this.blocks.push(e.data);
      this.queued += e.data.length / 2;
      while (this.queued - this.at > sampleRate / 2 && this.blocks.length > 1) {
        this.queued -= this.blocks.shift().length / 2;
        this.at = 0;
      }
    };
  }

  process(inputs, outputs) {
    const left = outputs[0][0];
    const right = outputs[0][1] || left;
    let i = 0;
    while (i < left.length && this.blocks.length) {
      const block = this.blocks[0];
      const n = Math.min(left.length - i, block.length / 2 - this.at);
      let peak = this.peak;
      for (let k = 0; k < n; k++) {
        const l = block[2 * (this.at + k)];
        const r = block[2 * (this.at + k) + 1];
        left[i + k] = l;
        right[i + k] = r;
        peak = Math.max(peak, Math.abs(l), Math.abs(r));
      }
      if (peak > this.peak) {
        this.peak = peak;
        this.port.postMessage(peak);
      }
      i += n;
      this.at += n;
      if (this.at === block.length / 2) {
        this.blocks.shift();
        this.queued -= this.at;
        this.at = 0;
      }
    }
    left.fill(0, i);
    if (right !== left) right.fill(0, i);
    return true;
  }
}
registerProcessor('hoverkin-output', HoverkinOutput);
