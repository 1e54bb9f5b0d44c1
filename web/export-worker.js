// An export worker: renders one stretch of a song with its own engine.
// In: {wasm, rate, controls, left, right (the input from `from`, its first
// `length` frames), length, from, start, end, flac, steps, wav, spare
// (ArrayBuffers to use again)}; out: {progress} now and then, then {left,
// right} (the stretch's output: floats, or with steps the file tool's 16-bit
// samples), or with flac and steps {bytes} (its FLAC frames), or with wav
// (16 or 32) {bytes} (its WAV samples), or with those and file (a name)
// {file} (the bytes written as that file of the export folder:
// export_file.js); with {input: [left, right], spare}
// (the buffers not used) given back, everything transferred. With
// upmix (a layout) and settings instead of controls: the whole song's
// speakers, {channels}, in one stream.
import { createEngine, loadEngineModule, renderSegment, renderUpmix, upmixChannelMask } from './engine.js';
import { writeJobFile } from './export_file.js';
import { encodeFlacFrames } from './flac_encode.js';
import { interleave } from './wav.js';

let engine = null, engineRate = 0;
let planar = null;  // the outputs of jobs whose samples leave as bytes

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
    const frames = job.end - job.start, Out = job.steps ? Int16Array : Float32Array;
    // Buffers the page gave back to be used again (else new ones).
    const spare = job.spare || [];
    const buffer = (bytes) => {
      const i = spare.findIndex((b) => b.byteLength >= bytes);
      return i >= 0 ? spare.splice(i, 1)[0] : new ArrayBuffer(bytes);
    };
    // Outputs that stay here (their samples leave as bytes) are this worker's own.
    const staying = job.flac || job.wav;
    if (staying && (!planar || planar[0].length < frames || !(planar[0] instanceof Out))) {
      planar = [new Out(frames), new Out(frames)];
    }
    const into = staying ? planar : [0, 1].map(() => new Out(buffer(frames * Out.BYTES_PER_ELEMENT)));
    const [left, right] = renderSegment(engine, job.controls, job.left.subarray(0, job.length),
      job.right.subarray(0, job.length), job.from, job.start, job.end, (done) => {
        if (done - reported >= 65536) {
          reported = done;
          self.postMessage({ progress: done });
        }
      }, job.steps, into);
    const input = [job.left, job.right];
    let reply;
    if (job.flac) {
      reply = { bytes: encodeFlacFrames(left, right, job.start) };
    } else if (job.wav) {
      const bytes = new Uint8Array(buffer(frames * 2 * (job.wav / 8)), 0, frames * 2 * (job.wav / 8));
      interleave([left, right], job.wav, 0, frames, bytes.buffer);
      reply = { bytes };
    } else {
      reply = { left, right };
    }
    // Bytes written as the job's file stay here, to be used again.
    if (reply.bytes && job.file && await writeJobFile(job.file, reply.bytes)) {
      if (job.wav) spare.push(reply.bytes.buffer);
      reply = { file: job.file };
    }
    const sent = [reply.left, reply.right, reply.bytes].filter(Boolean).map((a) => a.buffer);
    self.postMessage({ ...reply, input, spare }, [...sent, job.left.buffer, job.right.buffer, ...spare]);
  } catch (error) {
    self.postMessage({ error: String(error) });
  }
};
