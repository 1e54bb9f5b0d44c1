// An export worker: renders one stretch of a song with its own engine.
// In: {wasm, rate, controls, left, right (the input from `from`, its first
// `length` frames), length, from, start, end, flac, steps, wav, spare
// (ArrayBuffers to use again)}; out: {progress} now and then, then {left,
// right} (the stretch's output: floats, or with steps the file tool's 16-bit
// samples), or with flac and steps {bytes} (its FLAC frames), or with wav
// (16 or 32) {bytes} (its WAV samples), or with those and file (a name)
// {file} (the bytes written as that file of the export folder:
// export_file.js); with {input: [left, right], spare}
// (the buffers not used) given back, everything transferred. With upmix
// ({layout, settings}) instead of controls: the upmix's speakers of the
// stretch (renderUpmixSegment).
import { createEngine, createUpmix, loadEngineModule, renderSegment, renderUpmixSegment } from './engine.js';
import { writeJobFile } from './export_file.js';
import { encodeFlacFrames } from './flac_encode.js';
import { interleave } from './wav.js';

let exports = null, engine = null, engineRate = 0;
const upmixes = new Map();  // layout -> this worker's upmix at engineRate

// The job's upmix, its settings set.
function upmixOf(job) {
  if (!upmixes.has(job.upmix.layout)) upmixes.set(job.upmix.layout, createUpmix(exports, job.rate, job.upmix.layout));
  const upmix = upmixes.get(job.upmix.layout);
  upmix.set(job.upmix.settings);
  return upmix;
}
let planar = null;  // the outputs of jobs whose samples leave as bytes

self.onmessage = async (event) => {
  const job = event.data;
  try {
    if (!engine || engineRate !== job.rate) {
      exports = await loadEngineModule(job.wasm);
      engine = createEngine(exports, job.rate);
      engineRate = job.rate;
      upmixes.clear();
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
    const count = job.upmix ? upmixOf(job).channels : 2;
    if (staying && (!planar || planar.length !== count || planar[0].length < frames || !(planar[0] instanceof Out))) {
      planar = Array.from({ length: count }, () => new Out(frames));
    }
    const into = staying ? planar : [0, 1].map(() => new Out(buffer(frames * Out.BYTES_PER_ELEMENT)));
    const progress = (done) => {
      if (done - reported >= 65536) {
        reported = done;
        self.postMessage({ progress: done });
      }
    };
    const input = [job.left.subarray(0, job.length), job.right.subarray(0, job.length)];
    const outputs = job.upmix
      ? renderUpmixSegment(upmixOf(job), ...input, job.from, job.start, job.end, progress, into)
      : renderSegment(engine, job.controls, ...input, job.from, job.start, job.end, progress, job.steps, into);
    const [left, right] = outputs;
    const given = [job.left, job.right];
    let reply;
    if (job.flac) {
      reply = { bytes: encodeFlacFrames(left, right, job.start) };
    } else if (job.wav) {
      const size = frames * outputs.length * (job.wav / 8);
      const bytes = new Uint8Array(buffer(size), 0, size);
      interleave(outputs, job.wav, 0, frames, bytes.buffer);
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
    self.postMessage({ ...reply, input: given, spare }, [...sent, job.left.buffer, job.right.buffer, ...spare]);
  } catch (error) {
    self.postMessage({ error: error instanceof Error ? error.message : String(error) });
  }
};
