// The live path: an AudioWorklet processor running the engine on every
// 128-frame quantum. The page hands it the module's bytes and the controls'
// values; it answers {kernels, latency, upmixLatency} once its engine runs.
// Messages: {controls: [[port, value], ...]} (set together, from the same
// frame on; levels ramp, no clicks), {upmix: settings} (the 5.1 upmix's
// preview instead of the engine, its settings {symbol: value}; again: new
// settings, which glide) or {upmix: null} (the engine again), {restart:
// true} (a new stream, after a seek), with {preroll: [left, right]}: input
// run through the new stream at once and its output dropped, so the sound
// starts without the latency of silence; answered {prerolled: true}.
// With two output channels the upmix is folded back to stereo; with six
// (a device that has them) its speakers play as they are.
import { createEngine, createUpmix, loadEngineModuleNow } from './engine.js';

class MidsplitProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { wasm, controls } = options.processorOptions;
    const exports = loadEngineModuleNow(wasm);
    this.engine = createEngine(exports, sampleRate);
    this.engine.start();
    this.engine.apply(controls, true);
    // Made now: nothing is allocated on the audio thread later.
    this.upmix = createUpmix(exports, sampleRate, '5.1');
    this.previewing = false;
    this.silence = new Float32Array(128);
    this.speakers = Array.from({ length: this.upmix.channels }, () => new Float32Array(128));
    this.port.onmessage = (event) => this.apply(event.data);
    this.port.postMessage({ kernels: this.engine.kernels, latency: this.engine.latency,
      upmixLatency: this.upmix.latency });
  }

  apply(message) {
    if (message.upmix !== undefined) {
      if (message.upmix) this.upmix.set(message.upmix);
      // The upmix starts its own stream (the page restarts its pieces).
      if (message.upmix && !this.previewing) this.upmix.start();
      this.previewing = Boolean(message.upmix);
    }
    if (message.restart) {
      if (this.previewing) this.upmix.start();
      else this.engine.start();
    }
    if (message.controls) this.engine.apply(message.controls);
    if (message.preroll) {
      const [left, right] = message.preroll;
      if (this.previewing) {
        const out = [new Float32Array(left.length), new Float32Array(left.length)];
        this.upmix.process(left, right, out, 0, left.length, true);
      } else {
        const outLeft = new Float32Array(left.length), outRight = new Float32Array(left.length);
        this.engine.process(left, right, outLeft, outRight);
      }
      this.port.postMessage({ prerolled: true });
    }
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const n = out[0].length;
    if (this.silence.length < n) {
      this.silence = new Float32Array(n);
      this.speakers = this.speakers.map(() => new Float32Array(n));
    }
    // No input connected or a mono one: silence, or the one channel on both sides.
    const input = inputs[0];
    const left = input[0] || this.silence.subarray(0, n);
    const right = input[1] || left;
    if (!this.previewing) {
      this.engine.process(left, right, out[0], out[1] || out[0], 0, n);
      for (let c = 2; c < out.length; ++c) out[c].fill(0);
    } else if (out.length >= this.upmix.channels) {
      this.upmix.process(left, right, out.slice(0, this.upmix.channels), 0, n);
    } else {
      this.upmix.process(left, right, out.length > 1 ? [out[0], out[1]] : [out[0], this.speakers[0]], 0, n, true);
    }
    return true;
  }
}

registerProcessor('midsplit', MidsplitProcessor);
