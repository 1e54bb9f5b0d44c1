// An export worker: renders one stretch of a song with its own engine.
// In: {wasm, rate, controls, left, right, from, start, end, flac, steps}; out:
// {progress} now and then, then {left, right} (the stretch's output,
// transferred: floats, or with steps the file tool's 16-bit samples), or
// with flac and steps {flac} (its FLAC frames). With
// upmix (a layout) and settings instead of controls: the whole song's
// speakers, {channels}, in one stream.
import { createEngine, loadEngineModule, renderSegment, renderUpmix, upmixChannelMask } from './engine.js';
import { encodeFlacFrames } from './flac_encode.js';

let engine = null, engineRate = 0;

self.onmessage = async (event) => {
  const job = event.data;
  try {
    if (job.upmix) {
      const exports = await loadEngineModule(job.wasm);
      const channels = renderUpmix(exports, job.rate, job.upmix, job.settings, job.left, job.right,
        (done) => self.postMessage({ progress: done }));
      self.postMessage({ channels, mask: upmixChannelMask(exports, job.upmix) }, channels.map((c) => c.buffer));
      return;
    }
    if (!engine || engineRate !== job.rate) {
      engine = createEngine(await loadEngineModule(job.wasm), job.rate);
      engineRate = job.rate;
    }
    let reported = 0;
    const [left, right] = renderSegment(engine, job.controls, job.left, job.right, job.from, job.start, job.end,
      (done) => {
        if (done - reported >= 65536) {
          reported = done;
          self.postMessage({ progress: done });
        }
      }, job.steps);
    if (job.flac) {
      const flac = encodeFlacFrames(left, right, job.start);
      self.postMessage({ flac }, [flac.buffer]);
    } else {
      self.postMessage({ left, right }, [left.buffer, right.buffer]);
    }
  } catch (error) {
    self.postMessage({ error: String(error) });
  }
};
