// An export worker: renders one stretch of a song with its own engine.
// In: {wasm, rate, controls, left, right, from, start, end, flac}; out:
// {progress} now and then, then {left, right} (the stretch's output,
// transferred), or with flac {flac} (its FLAC frames at 16 bits). With
// upmix (a layout) and settings instead of controls: the whole song's
// speakers, {channels}, in one stream.
import { createEngine, loadEngineModule, renderSegment, renderUpmix, upmixChannelMask } from './engine.js';
import { encodeFlacFrames } from './flac_encode.js';
import { sixteenBitChannel } from './wav.js';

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
      });
    if (job.flac) {
      const flac = encodeFlacFrames(sixteenBitChannel(left), sixteenBitChannel(right), job.start);
      self.postMessage({ flac }, [flac.buffer]);
    } else {
      self.postMessage({ left, right }, [left.buffer, right.buffer]);
    }
  } catch (error) {
    self.postMessage({ error: String(error) });
  }
};
