// The live path: an AudioWorklet processor running the engine on every
// 128-frame quantum. The page hands it the module's bytes and the controls'
// values; it answers {kernels, latency} once its engine runs.
// Messages: {controls: [[port, value], ...]} (set together, from the same
// frame on; levels ramp, no clicks), {restart: true} (a new stream, after a
// seek), with {preroll: [left, right]}: input run through the new stream at
// once and its output dropped, so the sound starts without the engine's
// latency of silence; answered {prerolled: true}.
import { createEngine, loadEngineModuleNow } from './engine.js';

class MidsplitProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const { wasm, controls } = options.processorOptions;
    this.engine = createEngine(loadEngineModuleNow(wasm), sampleRate);
    this.engine.start();
    this.engine.apply(controls, true);
    this.silence = new Float32Array(128);
    this.port.onmessage = (event) => this.apply(this.engine, event.data);
    this.port.postMessage({ kernels: this.engine.kernels, latency: this.engine.latency });
  }

  apply(engine, message) {
    if (message.restart) engine.start();
    if (message.controls) engine.apply(message.controls);
    if (message.preroll) {
      const [left, right] = message.preroll;
      const outLeft = new Float32Array(left.length), outRight = new Float32Array(left.length);
      engine.process(left, right, outLeft, outRight);
      this.port.postMessage({ prerolled: true });
    }
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const n = out[0].length;
    if (this.silence.length < n) this.silence = new Float32Array(n);
    // No input connected or a mono one: silence, or the one channel on both sides.
    const input = inputs[0];
    const left = input[0] || this.silence.subarray(0, n);
    const right = input[1] || left;
    this.engine.process(left, right, out[0], out[1] || out[0], 0, n);
    return true;
  }
}

registerProcessor('midsplit', MidsplitProcessor);
