// The engine module (engine.wasm, built from wasm/web_engine.cpp) for the
// page, its audio worklet, its export workers and the Node tests: loading,
// one engine per thread, and the offline render of a stretch of a song.
// No glue beyond this file: the module imports three WASI calls only.

// Controls are set by number (the effects' parameters, then the mask's);
// the page reads their names, ranges and the presets from the module.

const kernelsVariable = 'MIDSPLIT_KERNELS';

// The control list's entry that turns the classic vocal remover on (renderSegment).
export const vocalRemover = 'vocal remover';

// The module's WASI imports: its environment (empty, or MIDSPLIT_KERNELS to
// force a kernel set) and an exit that never returns.
function wasiImports(memoryOf, environment) {
  const entries = Object.entries(environment).map(([k, v]) => Uint8Array.from(`${k}=${v}\0`, (c) => c.charCodeAt(0)));
  return {
    environ_sizes_get(countAt, sizeAt) {
      const view = new DataView(memoryOf().buffer);
      view.setUint32(countAt, entries.length, true);
      view.setUint32(sizeAt, entries.reduce((n, e) => n + e.length, 0), true);
      return 0;
    },
    environ_get(pointersAt, textAt) {
      const memory = memoryOf();
      const view = new DataView(memory.buffer);
      for (const [i, entry] of entries.entries()) {
        view.setUint32(pointersAt + 4 * i, textAt, true);
        new Uint8Array(memory.buffer, textAt, entry.length).set(entry);
        textAt += entry.length;
      }
      return 0;
    },
    proc_exit(code) {
      throw new Error(`engine module exited with ${code}`);
    },
  };
}

function instantiated(make, kernels) {
  let memory = null;
  const environment = kernels ? { [kernelsVariable]: kernels } : {};
  const finish = (result) => {
    const instance = result.instance || result;
    memory = instance.exports.memory;
    instance.exports._initialize();
    return instance.exports;
  };
  const result = make({ wasi_snapshot_preview1: wasiImports(() => memory, environment) });
  return result instanceof Promise ? result.then(finish) : finish(result);
}

// bytes: the module's ArrayBuffer (or a compiled WebAssembly.Module).
// kernels: a kernel set to force ("wasm", "portable"), or undefined.
export function loadEngineModule(bytes, kernels) {
  return instantiated((imports) => WebAssembly.instantiate(bytes, imports), kernels);
}

// The same at once, for the audio worklet, whose engine must run from its
// first quantum (an offline context renders without waiting for promises).
export function loadEngineModuleNow(bytes, kernels) {
  return instantiated((imports) => new WebAssembly.Instance(new WebAssembly.Module(bytes), imports), kernels);
}

// The module's strings are ASCII (audio worklets have no TextDecoder).
function text(exports, pointer) {
  const bytes = new Uint8Array(exports.memory.buffer, pointer);
  return String.fromCharCode(...bytes.subarray(0, bytes.indexOf(0)));
}

// The controls the module offers: {port (its number), effect ('mix': the
// engine's, or 'upmix': the upmix's own and its center speaker's level,
// which createUpmix takes by symbol), symbol, name, help,
// unit, min, max, initial, toggle, logarithmic, silentBelow (a level: off at
// the minimum), group and groupTitle (where the page puts it), display (the
// rule for its value's text: number, level, none-at-minimum,
// none-at-maximum, pan, toggle)}.
export function engineControls(exports) {
  const controls = [];
  for (let port = 0; port < exports.msControlCount(); ++port) {
    const range = (which) => exports.msControlRange(port, which);
    controls.push({
      port,
      symbol: text(exports, exports.msControlSymbol(port)),
      name: text(exports, exports.msControlName(port)),
      help: text(exports, exports.msControlHelp(port)),
      unit: text(exports, exports.msControlUnit(port)),
      effect: port >= exports.msUpmixControlsFrom() ? 'upmix' : 'mix',
      group: text(exports, exports.msControlGroup(port)),
      groupTitle: text(exports, exports.msControlGroupTitle(port)),
      display: text(exports, exports.msControlDisplay(port)),
      min: range(0),
      max: range(1),
      initial: range(2),
      toggle: range(3) === 1,
      logarithmic: range(4) === 1,
      silentBelow: range(5) === 1,
    });
  }
  return controls;
}

// The Mix effect's presets: {label, and the value of each control it sets,
// by symbol}: the two levels (dB), and the mask's controls for the presets
// with a band.
export function enginePresets(exports) {
  return Array.from({ length: exports.msPresetCount() }, (_, i) => {
    const preset = { label: text(exports, exports.msPresetLabel(i)) };
    for (let control = 0; control < exports.msControlCount(); ++control) {
      const value = exports.msPresetValue(i, control);
      if (!Number.isNaN(value)) preset[text(exports, exports.msControlSymbol(control))] = value;
    }
    return preset;
  });
}

const stepModes = [null, 'output', 'sides'];

// One engine: process() takes planar Float32Arrays of any length and writes
// as many frames, the engine's latency late.
export function createEngine(exports, sampleRate) {
  const handle = exports.msCreate(sampleRate);
  if (!handle) throw new Error('no memory for the engine');
  const block = exports.msBlockFrames();
  const view = (pointer) => new Float32Array(exports.memory.buffer, pointer, block);
  const input = [view(exports.msInput(handle, 0)), view(exports.msInput(handle, 1))];
  const output = [view(exports.msOutput(handle, 0)), view(exports.msOutput(handle, 1))];
  const steps = [0, 1].map((c) => new Int16Array(exports.memory.buffer, exports.msSteps(handle, c), block));
  let maskPort = -1;
  for (let port = 0; port < exports.msControlCount(); ++port)
    if (text(exports, exports.msControlSymbol(port)) === 'mask') maskPort = port;
  return {
    // The clean mask (the page's default) renders a song with its own edges.
    cleanMask: maskPort >= 0 && exports.msControlRange(maskPort, 2) > 0,
    latency: exports.msLatency(),
    restartLead: exports.msRestartLead(),
    block,
    kernels: text(exports, exports.msKernels(handle)),
    start() {
      if (!exports.msStart(handle)) throw new Error('no memory for the engine');
    },
    // [[port, value], ...]; the port vocalRemover turns the classic vocal
    // remover (at the engine's delay) on or off instead of the mix. hold:
    // the levels jump there (a new stream) instead of ramping.
    apply(controls, hold = false) {
      for (const [port, value] of controls) {
        if (port === vocalRemover) exports.msSetVocalRemover(handle, value ? 1 : 0);
        else exports.msSetControl(handle, port, value, hold ? 1 : 0);
        if (port === maskPort) this.cleanMask = value > 0;
      }
    },
    // What process() writes into Int16Arrays: the file tool's 16-bit
    // samples of the output ('output'), of the sides ('sides': the input's
    // steps minus the output's, the controls set to the center alone), or
    // nothing (null: floats only).
    setSteps(mode) {
      exports.msSetSteps(handle, stepModes.indexOf(mode));
    },
    // left/right in, outLeft/outRight out (may be the same arrays), from..to;
    // outputs that are Int16Arrays get the steps (setSteps).
    process(left, right, outLeft, outRight, from = 0, to = left.length) {
      const out = outLeft instanceof Int16Array ? steps : output;
      for (let at = from; at < to; at += block) {
        const n = Math.min(block, to - at);
        input[0].set(left.subarray(at, at + n));
        input[1].set(right.subarray(at, at + n));
        exports.msProcess(handle, n);
        outLeft.set(out[0].subarray(0, n), at);
        outRight.set(out[1].subarray(0, n), at);
      }
    },
    destroy() {
      exports.msDestroy(handle);
    },
  };
}

// Where a stretch [start, end) of a song of `frames` frames needs its input
// from: a fresh engine starts restartLead frames early (start and lead are
// whole hops, so its windows fall where one run's do) and runs latency
// frames past the end.
export function segmentInput(engine, start, end, frames) {
  return { from: Math.max(0, start - engine.restartLead), to: Math.min(frames, end + engine.latency) };
}

// The song frame fed at position `at` of `frames` held (any position): the
// song itself inside, else its mirror image about its first or last frame,
// folded again for a song shorter than the reach: the file tool's edges
// (effects/file_edges.h), so the song's start and end are not faded.
export function mirroredFrame(at, frames) {
  if (frames <= 1) return 0;
  const period = 2 * (frames - 1);
  let k = at % period;
  if (k < 0) k += period;
  return k < frames ? k : period - k;
}

// Renders output frames [start, end) of a song, time-aligned with its input,
// on a fresh stream: bit for bit what one run over the whole song gives for
// those frames. left/right hold the input from `from` (segmentInput) on;
// controls: [[port, value], ...] (the port 'vocal remover': on with a true
// value); progress(framesDone) now and then. steps: the output as the file
// tool's 16-bit samples (Int16Arrays) instead of floats: 'output', or
// 'sides' with the controls set to the center alone (createEngine's
// setSteps). into: [left, right] arrays of that type, at least end - start
// long, to write into (else new ones); the returned arrays are views of
// their first end - start frames.
export function renderSegment(engine, controls, left, right, from, start, end, progress, steps = null, into = null) {
  engine.start();
  engine.apply([[vocalRemover, false], ...controls], true);
  engine.setSteps(steps);
  const Out = steps ? Int16Array : Float32Array;
  const [outLeft, outRight] = into ? into.map((c) => c.subarray(0, end - start))
    : [new Out(end - start), new Out(end - start)];
  const chunk = 16 * engine.block;
  const inL = new Float32Array(chunk), inR = new Float32Array(chunk);
  const outL = new Out(chunk), outR = new Out(chunk);
  const stop = end + engine.latency;
  // With the clean mask a segment near the song's start starts restartLead
  // frames early all the same, on the song's mirror image, and past its end
  // the mirror image goes on, as the file tool does; else silence there, as
  // a stream has.
  const edges = engine.cleanMask;
  const first0 = edges ? start - engine.restartLead : from;
  for (let position = first0; position < stop; position += chunk) {
    const n = Math.min(chunk, stop - position);
    const at = position - from;
    if (at >= 0 && at + n <= left.length) {
      inL.set(left.subarray(at, at + n));
      inR.set(right.subarray(at, at + n));
    } else {
      for (let i = 0; i < n; ++i) {
        const inside = at + i >= 0 && at + i < left.length;
        const k = inside ? at + i : mirroredFrame(at + i, left.length);
        inL[i] = (inside || edges) && left.length ? left[k] : 0;
        inR[i] = (inside || edges) && left.length ? right[k] : 0;
      }
    }
    engine.process(inL, inR, outL, outR, 0, n);
    // outL[i] belongs to input frame position + i - latency.
    const first = position - engine.latency;
    const a = Math.max(first, start), b = Math.min(first + n, end);
    if (a < b) {
      outLeft.set(outL.subarray(a - first, b - first), a - start);
      outRight.set(outR.subarray(a - first, b - first), a - start);
    }
    if (progress) progress(Math.max(0, b - start));
  }
  return [outLeft, outRight];
}

export const upmixLayouts = ['3.0', '5.1', '7.1'];
export function upmixChannelMask(exports, layout) {
  return exports.msUpmixChannelMask(upmixLayouts.indexOf(layout));
}
// One upmix stream (the live preview's, an export's): process() takes
// planar Float32Arrays of any length and writes the layout's speakers
// (outs: one array per channel) or, with fold, the two channels of their
// fold-back to stereo (effects/upmix_layout.h), latency frames late.
// settings: {symbol: value} of the upmix's controls (the mask's too); set
// before start() they hold from the first frame, later they glide.
export function createUpmix(exports, sampleRate, layout) {
  const handle = exports.msUpmixCreate(upmixLayouts.indexOf(layout), sampleRate);
  if (!handle) throw new Error(`no memory for the upmix (or no layout ${layout})`);
  const block = exports.msBlockFrames(), channels = exports.msUpmixChannels(handle);
  const view = (pointer) => new Float32Array(exports.memory.buffer, pointer, block);
  const input = [view(exports.msUpmixInput(handle, 0)), view(exports.msUpmixInput(handle, 1))];
  const output = Array.from({ length: channels }, (_, c) => view(exports.msUpmixOutput(handle, c)));
  const folded = [view(exports.msUpmixFolded(handle, 0)), view(exports.msUpmixFolded(handle, 1))];
  const symbols = Array.from({ length: exports.msUpmixControlCount() },
    (_, control) => text(exports, exports.msUpmixControlSymbol(control)));
  return {
    layout,
    channels,
    latency: exports.msUpmixLatency(),
    set(settings) {
      for (const [control, symbol] of symbols.entries()) {
        if (symbol in settings) exports.msUpmixSetControl(handle, control, Number(settings[symbol]));
      }
    },
    start() {
      if (!exports.msUpmixStart(handle)) throw new Error('no memory for the upmix');
    },
    process(left, right, outs, from = 0, to = left.length, fold = false) {
      for (let at = from; at < to; at += block) {
        const n = Math.min(block, to - at);
        input[0].set(left.subarray(at, at + n));
        input[1].set(right.subarray(at, at + n));
        exports.msUpmixProcess(handle, n);
        if (fold) exports.msUpmixFold(handle, n);
        const source = fold ? folded : output;
        for (let c = 0; c < outs.length; ++c) outs[c].set(source[c].subarray(0, n), at);
      }
    },
    destroy() {
      exports.msUpmixDestroy(handle);
    },
  };
}

// Upmixed frames [start, end) of a song of `frames` frames on a fresh
// stream of `upmix` (createUpmix, its settings set), time-aligned with the
// input: the same bits as one stream over the whole song (renderUpmix),
// since the stream starts restartLead frames early (segmentInput with the
// upmix's latency; start and lead whole hops), or at the song's start, and
// past its end takes silence, as the file tool's workers run it.
// left/right hold the input from `from` on. Returns the speakers' planar
// Float32Arrays, or writes them into `into` (arrays at least end - start
// long; the returned arrays are views of them).
export function renderUpmixSegment(upmix, left, right, from, start, end, progress, into = null) {
  upmix.start();
  const latency = upmix.latency, chunk = 16 * 2048;
  const out = into ? into.map((c) => c.subarray(0, end - start))
    : Array.from({ length: upmix.channels }, () => new Float32Array(end - start));
  const inL = new Float32Array(chunk), inR = new Float32Array(chunk);
  const piece = Array.from({ length: upmix.channels }, () => new Float32Array(chunk));
  const stop = end + latency;
  for (let position = from; position < stop; position += chunk) {
    const n = Math.min(chunk, stop - position);
    const at = position - from, have = Math.max(0, Math.min(n, left.length - at));
    inL.fill(0, have);
    inR.fill(0, have);
    inL.set(left.subarray(at, at + have));
    inR.set(right.subarray(at, at + have));
    upmix.process(inL, inR, piece, 0, n);
    // piece[c][i] belongs to input frame position + i - latency.
    const first = position - latency, a = Math.max(first, start), b = Math.min(first + n, end);
    for (let c = 0; c < upmix.channels && a < b; ++c) out[c].set(piece[c].subarray(a - first, b - first), a - start);
    if (progress) progress(Math.max(0, b - start));
  }
  return out;
}

// A whole song upmixed (docs/upmix.md), time-aligned with its input as the
// file tool's --upmix writes it: planar Float32Arrays of the layout's
// speakers in its channel order. layout: '3.0', '5.1' or '7.1'; settings:
// {symbol: value} of the upmix's controls (the others at their defaults);
// progress(framesDone) now and then. One stream from the first frame: the
// upmix is not rendered in segments.
export function renderUpmix(exports, sampleRate, layout, settings, left, right, progress) {
  const upmix = createUpmix(exports, sampleRate, layout);
  try {
    upmix.set(settings);
    upmix.start();
    const block = exports.msBlockFrames(), latency = upmix.latency, frames = left.length;
    const out = Array.from({ length: upmix.channels }, () => new Float32Array(frames));
    const inL = new Float32Array(block), inR = new Float32Array(block);
    const piece = Array.from({ length: upmix.channels }, () => new Float32Array(block));
    for (let position = 0; position < frames + latency; position += block) {
      const n = Math.min(block, frames + latency - position);
      const have = Math.max(0, Math.min(n, frames - position));  // past the song's end: silence
      inL.fill(0);
      inR.fill(0);
      inL.set(left.subarray(position, position + have));
      inR.set(right.subarray(position, position + have));
      upmix.process(inL, inR, piece, 0, n);
      // piece[c][i] belongs to input frame position + i - latency.
      const first = position - latency, a = Math.max(first, 0), b = Math.min(first + n, frames);
      for (let c = 0; c < upmix.channels && a < b; ++c) out[c].set(piece[c].subarray(a - first, b - first), a);
      if (progress && (position / block) % 64 === 0) progress(Math.max(0, b));
    }
    return out;
  } finally {
    upmix.destroy();
  }
}
