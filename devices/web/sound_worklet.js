// The audio thread's end of the browser's sound output: it plays the soundtrack samples the page
// posts (unsigned 8-bit, counted from the start of playback) and reports after every block how
// far it has taken them, so that the page's clock follows what is heard.
'use strict';

const SIZE = 1 << 16; // samples held; the page posts about half a second ahead
const MASK = SIZE - 1;

class SkaldoOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.samples = new Float32Array(SIZE);
    this.generation = -1;
    this.taken = 0; // count of the next sample to play
    this.end = 0; // count after the last sample held
    this.playing = false;
    this.port.onmessage = (e) => this.receive(e.data);
  }

  // 'play' starts a generation at a count (a start, a seek or a resume); 'samples' carry the
  // bytes that follow what is held, and are dropped when they belong to an older generation.
  receive(m) {
    if (m.type === 'play') {
      this.generation = m.generation;
      this.taken = this.end = m.from;
      this.playing = true;
    } else if (m.type === 'halt') {
      this.playing = false;
    } else if (m.type === 'samples' && m.generation === this.generation && m.start === this.end) {
      const bytes = m.samples;
      const n = Math.min(bytes.length, SIZE - (this.end - this.taken));
      for (let i = 0; i < n; i++) this.samples[(this.end + i) & MASK] = (bytes[i] - 128) / 128;
      this.end += n;
    }
  }

  process(inputs, outputs) {
    const out = outputs[0][0];
    if (!this.playing) {
      out.fill(0);
      return true;
    }
    // A sample not yet posted is not played: the output goes silent and the count waits.
    const first = this.taken;
    const n = Math.min(out.length, this.end - this.taken);
    for (let i = 0; i < n; i++) out[i] = this.samples[(first + i) & MASK];
    out.fill(0, n);
    this.taken += n;
    this.port.postMessage({ generation: this.generation, frame: currentFrame, first, taken: this.taken });
    return true;
  }
}

registerProcessor('skaldo-output', SkaldoOutput);
