// The page: opens a song, plays it through the engine in an audio worklet,
// draws its pictures, renders and exports outputs in workers. Plain DOM, no
// framework; everything comes from this origin.
import { createEngine, engineControls, enginePresets, loadEngineModule, segmentInput, upmixChannelMask, vocalRemover }
  from './engine.js';
import { jobsFile, removeExportFiles } from './export_file.js';
import { decodeFlac, flacHeader } from './flac.js';
import { flacBlockFrames, flacStreamHeader } from './flac_encode.js';
import { drawPlayhead, drawSpectrogram, drawWaveform, pictureSummary, snapshot } from './pictures.js';
import { declaredRate, headerBytes, readWavFile, wavExtensibleHeader, wavFileHeader, wavHeader }
  from './wav.js';

const $ = (id) => document.getElementById(id);

// The effects: the center and the sides, then the Mix effect's presets
// (the plug-ins' table, from the module). Each sets the two levels ('off':
// the level's minimum) and the mask (the whole band at the center, or the
// preset's band); the bass mode stays as the user left it.
let effects = [];
const state = {
  wasm: null,      // the module's bytes
  controls: [],    // the module's controls, with .value and .input
  song: null,      // {name, rate, frames, channels: [left, right] (songSlice), mono, source, summary}
  context: null,   // the live AudioContext (made on the first Play)
  node: null,      // its worklet node
  player: null,    // the pieces of the song scheduled for playback (playback())
  playing: false,
  bypass: false,   // the original heard instead of the effect (A/B)
  loop: null,      // {from, to} seconds, or null
  rendered: null,  // {key, summary}: what the pictures keep of the last render of the mix as set
  rendering: null,
  engine: null,    // {latency, upmixLatency, restartLead, block (the hop: segments start on hops), kernels}
  preview: false,  // the 5.1 upmix heard (folded to stereo, or on six speakers) instead of the Mix
  speakers: 2,     // the live output's channels: 6 where the device has them
  pictures: {},    // canvas id -> image without the playhead
};

function status(message) {
  $('status').textContent = message;
}

// effect: 'mix' (the engine's and the mask's controls) or 'upmix' (its own).
function controlBySymbol(symbol, effect = 'mix') {
  return state.controls.find((c) => c.symbol === symbol && (c.effect === effect || c.group === 'mask'));
}

// The engine's control values (the Mix's and the mask's).
function controlValues(settings) {
  return state.controls.filter((c) => c.effect === 'mix')
    .map((c) => [c.port, settings ? settings[c.symbol] ?? c.value : c.value]);
}

// The upmix's settings as set: its own controls and the mask's; at the
// defaults (A/B: folded back, the input) for the original.
function upmixSettings(original = false) {
  const settings = {};
  for (const c of state.controls) {
    if (c.effect === 'upmix' || c.group === 'mask') settings[c.symbol] = original && c.effect === 'upmix' ? c.initial : c.value;
  }
  return settings;
}

// Output name -> control values for the renders: the center and the sides
// as the engine gives them (every other control at its default), or the mix
// as set.
function outputSettings(output) {
  if (output === 'vocal-remover') return [[vocalRemover, true]];
  if (output !== 'center' && output !== 'sides') return controlValues();
  const off = controlBySymbol('center_level').min;
  const defaults = Object.fromEntries(state.controls.map((c) => [c.symbol, c.initial]));
  return controlValues({ ...defaults, center_level: output === 'center' ? 0 : off,
    sides_level: output === 'sides' ? 0 : off });
}

function formatTime(seconds) {
  const s = Math.max(0, Math.floor(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

// --- controls -------------------------------------------------------------

// The value as shown, by its row's display rule.
function valueText(control) {
  const v = control.value, unit = { db: ' dB', hz: ' Hz' }[control.unit] || '';
  switch (control.display) {
    case 'level': if (v <= control.min) return 'off'; break;
    case 'none-at-minimum': if (v <= control.min) return 'no limit'; break;
    case 'none-at-maximum': if (v >= control.max) return 'no limit'; break;
    case 'pan': return v === 0 ? 'center' : `${Math.abs(v).toFixed(2)} ${v < 0 ? 'left' : 'right'}`;
    default: break;
  }
  return `${Math.round(v * 100) / 100}${unit}`;
}

function showValue(control) {
  if (control.toggle) return;
  control.output.textContent = valueText(control);
  control.input.setAttribute('aria-valuetext', control.output.textContent);
}

// Shows the value; the live engine gets it unless later (chooseEffect sends all at once).
function setControl(control, value, fromUser, send = true) {
  control.value = value;
  if (control.toggle) control.input.checked = value > 0.5;
  else control.input.value = String(value);
  showValue(control);
  if (state.node && send) state.node.port.postMessage(liveMessage());
  // The upmix's controls and (while the upmix plays) the mask's leave the effect chosen.
  if (fromUser && control.effect === 'mix' && !(state.preview && control.group === 'mask')) $('effect').value = 'custom';
  if (control.effect === 'mix') scheduleRender();
}

// The fieldset of a control's group, made at its first control.
function groupFieldset(control) {
  let fieldset = $(control.group);
  if (!fieldset) {
    fieldset = document.createElement('fieldset');
    fieldset.id = control.group;
    const legend = document.createElement('legend');
    legend.textContent = control.groupTitle;
    fieldset.append(legend);
    $('controls').append(fieldset);
  }
  return fieldset;
}

function buildControls() {
  for (const control of state.controls) {
    const fieldset = groupFieldset(control);
    const row = document.createElement('div');
    row.className = control.toggle ? 'control toggle' : 'control';
    const id = control.effect === 'upmix' ? `control-upmix-${control.symbol}` : `control-${control.symbol}`;
    const label = document.createElement('label');
    label.htmlFor = id;
    label.textContent = control.name;
    const input = document.createElement('input');
    input.id = id;
    input.title = control.help;
    control.value = control.initial;
    if (control.toggle) {
      input.type = 'checkbox';
      input.addEventListener('change', () => setControl(control, input.checked ? 1 : 0, true));
      row.append(input, label);
    } else {
      input.type = 'range';
      input.min = String(control.min);
      input.max = String(control.max);
      input.step = control.unit === 'hz' ? '1' : control.unit === 'db' ? '0.5' : '0.05';
      const output = document.createElement('output');
      output.htmlFor = id;
      control.output = output;
      input.addEventListener('input', () => setControl(control, Number(input.value), true));
      row.append(label, input, output);
    }
    control.input = input;
    fieldset.append(row);
    setControl(control, control.initial, false);
  }
  const note = document.createElement('p');
  note.id = 'upmix-note';
  note.textContent = 'These set the upmix: its preview (the effect "Upmix 5.1") and its 5.1 and 7.1 exports. ' +
    'Folded back to stereo at its default levels the upmix is the input itself: move the center or surround ' +
    'level to hear what it does. ';
  const speakers = document.createElement('span');
  speakers.id = 'upmix-speakers';
  speakers.textContent = 'It plays on six speakers where the device has them, else folded back to stereo.';
  note.append(speakers);
  $('upmix').append(note);
  const select = $('effect');
  for (const effect of effects) select.add(new Option(effect.name, effect.id));
  select.add(new Option('Custom (the Mix below)', 'custom'));
  select.addEventListener('change', () => chooseEffect(select.value));
  chooseEffect('karaoke');
}

function effectList(presets) {
  const id = (label) => label.toLowerCase().replace(/[^a-z]+/g, '-');
  return [
    { id: 'center', name: 'Center', set: { center_level: 0, sides_level: 'off' } },
    { id: 'sides', name: 'Sides', set: { center_level: 'off', sides_level: 0 } },
    ...presets.map(({ label, ...set }) => ({ id: id(label), name: label, set })),
    { id: 'upmix-5.1', name: 'Upmix 5.1 (folded to stereo, or on six speakers)', upmix: '5.1', set: {} },
  ];
}

function chooseEffect(id) {
  const effect = effects.find((e) => e.id === id);
  $('effect').value = id;
  const preview = Boolean(effect && effect.upmix);
  // The Mix's levels and bass do not take part in the upmix.
  $('mix').disabled = preview;
  if (effect) {
    for (const [symbol, value] of Object.entries(effect.set)) {
      const control = controlBySymbol(symbol);
      if (control) setControl(control, value === 'off' ? control.min : Math.max(control.min, value), false, false);
    }
  }
  const switched = preview !== state.preview;
  state.preview = preview;
  if (state.node) state.node.port.postMessage(liveMessage());
  // Another latency and another stream: the pieces start again where they are heard.
  if (switched && state.player) {
    const at = heardPosition(!preview);
    stopPlayer();
    if (state.playing) startPlayer(at);
    else $('position').value = String(at);
  }
  if (switched && state.rendered) $('pictures-status').textContent = picturesCaption();
}

// --- the song -------------------------------------------------------------

// What the page tells of a file it opens: where the samples came from and
// anything that does not fit (a cut file, a rate the browser chose).
const inputNotes = [];

async function openSong(file) {
  status(`Opening ${file.name} …`);
  showProgress(0);
  inputNotes.length = 0;
  try {
    const head = await file.slice(0, Math.min(file.size, headerBytes)).arrayBuffer();
    const wav = wavHeader(new DataView(head), file.size);
    let song;
    if (wav && wav.error) throw new Error(wav.error);
    if (wav) song = await openWav(file, wav);
    else {
      const bytes = await file.arrayBuffer();
      const flac = flacHeader(new Uint8Array(bytes));
      if (flac && flac.error) throw new Error(flac.error);
      song = flac ? await openFlac(bytes, flac) : await openDecoded(file, bytes);
    }
    if (!song) return;
    stop();
    state.song = { name: file.name, ...song, frames: song.channels[0].length };
    state.song.summary = songSummary(state.song);
    state.rendered = null;
    state.loop = null;
    $('loop').checked = false;
    const seconds = state.song.frames / song.rate;
    $('song').textContent = `${file.name}: ${formatTime(seconds)}, ${song.rate} Hz, ` +
      `${song.mono ? 'mono (played as both channels)' : 'stereo'}, ${song.source}.` +
      (inputNotes.length ? ` ${inputNotes.join(' ')}` : '');
    $('position').max = String(seconds);
    $('position').value = '0';
    for (const id of ['play', 'position', 'export', 'bypass', 'loop']) $(id).disabled = false;
    drawPictures('input', state.song.summary, state.song.rate);
    if (!state.context || state.context.sampleRate !== song.rate) {
      $('latency').textContent = `${Math.round((state.engine.latency / song.rate) * 1000)} ms in the engine ` +
        `(${state.engine.latency} frames), the audio device's shown when it plays`;
    }
    updateTime();
    status(`${file.name} is open.${inputNotes.length ? ` ${inputNotes.join(' ')}` : ''}`);
    scheduleRender(0);
  } catch (error) {
    status(`Could not open ${file.name}: ${error.message || error}.`);
  } finally {
    hideProgress();
    // The same file chosen again opens again.
    $('file').value = '';
  }
}

// Frames [from, to) of a song's channel as floats: its own arrays are
// floats, or (8- and 16-bit WAV) 16-bit steps, half the memory.
export function songSlice(song, c, from, to) {
  return songSliceInto(song, c, from, to, new Float32Array(to - from));
}

// The same into the start of `out` (long enough).
function songSliceInto(song, c, from, to, out) {
  const samples = song.channels[c];
  if (samples instanceof Float32Array) out.set(samples.subarray(from, to));
  else for (let i = from; i < to; ++i) out[i - from] = samples[i] / 32768;
  return out;
}

// The input's pictures, gathered in pieces as the output's are.
function songSummary(song) {
  const summary = pictureSummary(song.frames);
  for (let at = 0; at < song.frames; at += 1 << 20) {
    const to = Math.min(song.frames, at + (1 << 20));
    summary.add(at, songSlice(song, 0, at, to), songSlice(song, 1, at, to));
  }
  return summary;
}

const channelsRefused = (count) =>
  new Error(`it has ${count} channels; the effects take one or two (stereo), as the file tool does`);

// A WAV file read by the page itself, in pieces: integer samples exactly as
// the file tool reads them.
async function openWav(file, header) {
  if (header.channels > 2) throw channelsRefused(header.channels);
  const read = await readWavFile(file, { progress: showProgress, compact: true });
  if (!read || read.error) throw new Error(read ? read.error : 'not a WAV file');
  if (header.frames < header.declaredFrames) {
    inputNotes.push(`The file is cut: its header promises ${formatTime(header.declaredFrames / header.rate)}, ` +
      `it holds ${formatTime(header.frames / header.rate)}; the page plays what is there.`);
  }
  const [left, right = left] = read.channels;
  const kind = header.format === 'float' ? `${header.bits}-bit float` : `${header.bits}-bit PCM`;
  return { rate: header.rate, channels: [left, right], mono: read.channels.length === 1,
    source: `${kind} WAV read by the page${header.format === 'float' && header.bits === 64 ? ' (rounded to 32-bit float)'
      : header.bits === 32 && header.format === 'int' ? ' (rounded to 32-bit float)' : ', bit for bit'}` };
}

// A FLAC file decoded by the page itself: integer samples as the tool reads them.
async function openFlac(bytes, info) {
  if (info.channels > 2) throw channelsRefused(info.channels);
  const read = await decodeFlac(new Uint8Array(bytes),
    { progress: showProgress, pause: () => new Promise((resolve) => setTimeout(resolve)) });
  if (!read || read.error) throw new Error(read ? read.error : 'not a FLAC file');
  const { header } = read;
  if (header.frames < header.declaredFrames) {
    inputNotes.push(`The file is cut: it promises ${formatTime(header.declaredFrames / header.rate)}, ` +
      `it holds ${formatTime(header.frames / header.rate)}; the page plays what is there.`);
  }
  const [left, right = left] = read.channels;
  return { rate: header.rate, channels: [left, right], mono: read.channels.length === 1,
    source: `${header.bits}-bit FLAC read by the page${header.bits > 24 ? ' (rounded to 32-bit float)'
      : ', bit for bit'}` };
}

// Any other format through the browser's decoder, at the rate the file
// declares where the page can read it (decoding resamples to the context's).
async function openDecoded(file, bytes) {
  const own = declaredRate(bytes);
  const rate = own || 44100;
  const decoder = new OfflineAudioContext(2, 1, rate);
  let buffer;
  try {
    buffer = await decoder.decodeAudioData(bytes);
  } catch (error) {
    throw new Error(`this browser cannot decode it (${error.message || error})`);
  }
  if (buffer.numberOfChannels > 2) throw channelsRefused(buffer.numberOfChannels);
  // Arrays of the page's own: the decoded buffer is never handed to playback.
  const left = buffer.getChannelData(0);
  const right = buffer.numberOfChannels > 1 ? buffer.getChannelData(1) : left;
  if (!own) inputNotes.push(`Its own sample rate is not known to the page: the browser decoded it at ${rate} Hz.`);
  return { rate: buffer.sampleRate, channels: [left, right], mono: buffer.numberOfChannels === 1,
    source: 'decoded by the browser' };
}

function drawPictures(side, channels, rate) {
  drawWaveform($(`${side}-wave`), channels, side === 'input' ? '#7fc8ff' : '#ffb86b');
  drawSpectrogram($(`${side}-spectrum`), channels, rate);
  for (const kind of ['wave', 'spectrum']) state.pictures[`${side}-${kind}`] = snapshot($(`${side}-${kind}`));
}

// --- rendering in workers ---------------------------------------------------

let workers = [];

// The workers serve one render at a time (each render hands them its jobs
// in turn): the pictures' and an export's take turns.
let renders = Promise.resolve();
function oneAtATime(task) {
  const run = renders.then(task, task);
  renders = run.catch(() => {});
  return run;
}

function workerPool(count) {
  while (workers.length < count) workers.push(new Worker('export-worker.js', { type: 'module' }));
  return workers;
}

// Renders the song with the given control values in jobs of whole hops,
// each with a fresh engine started restartLead frames early, so the result
// is bit for bit one run's; the jobs go to the workers as they come free.
// part(start, left, right, bytes, frames, file) gets each job's output (in
// any order); without it the render returns the whole output as planar
// channels. Options: steps: the jobs give the file tool's 16-bit samples
// (Int16Arrays) instead of floats ('output', or 'sides' with the center's
// controls: renderSegment); flac (with steps): their FLAC frames as bytes
// instead; wav (16 or 32): their WAV samples as bytes instead; files (a
// name's start, with flac or wav): the workers write those bytes as files
// of the export folder (export_file.js) and part gets the file's name
// instead (or the bytes where a worker cannot); upmix ({layout, settings},
// instead of controls): the upmix's speakers, each job on a fresh stream
// started its restart lead early (renderUpmixSegment), with wav 32 only.
// progress(fraction); count:
// workers to use (default: one per core the browser reports, at most 8).
//
// A long song's render allocates nothing per job: the input and output
// arrays go back and forth between the page and the workers (transferred)
// and are used again; the arrays part gets are used again once it returns,
// or once the promise it returns settles.
export function render(song, controls, progress, count = Math.min(8, navigator.hardwareConcurrency || 1), part = null,
  { flac = false, steps = null, wav = 0, files = null, upmix = null } = {}) {
  const frames = song.frames;
  const pool = workerPool(Math.max(1, count));
  const hop = state.engine.block;
  const minimum = 64 * hop;  // below this the restart lead is not worth a worker
  const workersUsed = Math.max(1, Math.min(count, pool.length, Math.floor(frames / minimum)));
  // At most about 12 s a job, so a long song's output is never held twice.
  const size = Math.min(Math.ceil(frames / workersUsed / hop), Math.ceil((1 << 19) / hop)) * hop;
  const Out = steps ? Int16Array : Float32Array;
  const out = part ? null : [new Out(frames), new Out(frames)];
  const jobs = [];
  for (let start = 0; start < frames; start += size) jobs.push([start, Math.min(frames, start + size)]);
  // The arrays to use again: inputs (Float32Arrays of a job's longest
  // input) and the workers' output buffers.
  const inputs = [], spares = [];
  const lead = upmix ? liveEngine(true) : state.engine;
  const reach = size + lead.restartLead + lead.latency;
  let done = 0, next = 0, failed = null;
  const run = (worker) => new Promise((resolve, reject) => {
    const take = () => {
      if (failed || next >= jobs.length) {
        resolve();
        return;
      }
      const [start, end] = jobs[next++];
      const input = segmentInput(lead, start, end, frames);
      let reported = 0;
      worker.onmessage = (event) => {
        const m = event.data;
        if (m.error) {
          failed = new Error(m.error);
          reject(failed);
        } else if (m.progress !== undefined) {
          done += m.progress - reported;
          reported = m.progress;
          progress(done / frames);
        } else {
          done += end - start - reported;
          progress(done / frames);
          inputs.push(m.input);
          spares.push(...m.spare);
          const used = [m.left, m.right, m.bytes].filter(Boolean).map((a) => a.buffer);
          let kept = null;
          if (part) kept = part(start, m.left || null, m.right || null, m.bytes || null, end - start, m.file || null);
          else {
            out[0].set(m.left, start);
            out[1].set(m.right, start);
          }
          if (kept && kept.then) kept.then(() => spares.push(...used), () => {});
          else spares.push(...used);
          take();
        }
      };
      const [left, right] = inputs.pop() || [new Float32Array(reach), new Float32Array(reach)];
      songSliceInto(song, 0, input.from, input.to, left);
      songSliceInto(song, 1, input.from, input.to, right);
      const spare = spares.splice(0, 2);
      worker.postMessage({ wasm: state.wasm, rate: song.rate, controls, left, right, length: input.to - input.from,
        from: input.from, start, end, flac, steps: flac ? steps || 'output' : steps, wav, spare,
        file: files && `${files}${start}`, upmix },
      [left.buffer, right.buffer, ...spare]);
    };
    take();
  });
  return Promise.all(pool.slice(0, workersUsed).map(run)).then(() => out);
}

// The progress bar shows only while there is work it follows.
function showProgress(fraction) {
  $('progress').hidden = false;
  $('progress').value = fraction;
}

function hideProgress() {
  $('progress').hidden = true;
}

// Renders the mix as set for the "playing" pictures once the controls have
// rested for a moment; one render at a time. Its news goes to the pictures'
// caption, not to the announced status.
let renderTimer = 0;
function scheduleRender(delay = 400) {
  if (!state.song) return;
  clearTimeout(renderTimer);
  renderTimer = setTimeout(renderPlaying, delay);
}

function picturesCaption() {
  return state.preview ? 'The output as the Mix below gives it; the upmix preview is not drawn.' : 'The output as set.';
}

async function renderPlaying() {
  if (state.rendering) {
    state.rendering.then(() => scheduleRender(0));
    return;
  }
  const song = state.song, controls = controlValues();
  const key = JSON.stringify(controls);
  if (state.rendered && state.rendered.key === key) return;
  $('pictures-status').textContent = 'Drawing the output as set …';
  // Only what the pictures need is kept of the output.
  const summary = pictureSummary(song.frames);
  const gather = (start, left, right) => summary.add(start, left, right);
  state.rendering = oneAtATime(() => render(song, controls, () => {}, undefined, gather)).then(() => {
    if (song !== state.song) return;
    state.rendered = { key, summary };
    drawPictures('output', summary, song.rate);
    $('pictures-status').textContent = picturesCaption();
  }).catch((error) => status(`Drawing the output failed: ${error.message}`)).finally(() => {
    state.rendering = null;
  });
}

// The export's choices: what you hear (the effect as set, named after it),
// or one of the engine's own outputs as the file tool gives them.
// At 16 bits the samples are the file tool's: the sides then come from the
// center, as the tool forms them (steps: render()).
function exportChoice(sixteen) {
  const output = $('export-output').value;
  const effect = $('effect').value;
  const sides = sixteen && output === 'sides';
  return { controls: outputSettings(sides ? 'center' : output), label: output === 'mix' ? effect : output,
    steps: sixteen ? (sides ? 'sides' : 'output') : null };
}

// The offered file: {url, files (its files' name start, when it is read
// from them)}. The last finished export stays while the next is made (the
// browser may still be saving it); the one before it goes, URL and files.
let download = null;

// A new export's start: its files' name start.
async function startExport() {
  const files = `job-${Date.now()}-`;
  $('download').hidden = true;
  // After a finished export it stays and the one before goes (after a
  // failed one the last finished stays). A blob is held by the browser: it
  // goes at once.
  if (download) {
    if (previous) URL.revokeObjectURL(previous.url);
    previous = null;
    if (download.files) previous = download;
    else URL.revokeObjectURL(download.url);
    download = null;
  }
  await removeExportFiles([previous?.files, files].filter(Boolean));
  return files;
}
let previous = null;  // the last finished export while the next is made

// A failed export's files go (the last finished one's stay).
async function failedExport() {
  await removeExportFiles([previous?.files].filter(Boolean));
}

// The download link offers blob, read from the files starting with files
// (or held, without).
function offer(blob, files) {
  download = { url: URL.createObjectURL(blob), files };
  const link = $('download');
  link.href = download.url;
  return link;
}

// Offers song's finished export named name (kind: its channels and samples,
// as the link says them) and says how long it took from started.
function offerExport(song, blob, parts, files, name, kind, started) {
  const seconds = (performance.now() - started) / 1000;
  const link = offer(blob, parts.every((p) => typeof p === 'string') ? files : null);
  link.download = name;
  link.textContent = `Download ${name} (${(blob.size / 1048576).toFixed(1)} MB, ${kind})`;
  link.hidden = false;
  status(`${name} is ready (rendered in ${seconds.toFixed(2)} s, ` +
    `${(song.frames / song.rate / Math.max(seconds, 1e-3)).toFixed(0)} times real time).`);
  link.focus();
}

// The upmix of the whole song in jobs on the workers, the mask's and the
// upmix's controls as set, as a float
// WAVE_FORMAT_EXTENSIBLE file whose channel mask names the speakers.
async function exportUpmix(layout) {
  const song = state.song;
  $('export').disabled = true;
  const files = await startExport();
  try {
    if ($('export-format').value !== '32') throw new Error('the upmix exports as 32-bit float WAV: choose that format');
    const { channels, mask } = state.engine.upmixLayouts[layout];
    if (!wavExtensibleHeader(song.frames, channels, song.rate, 0)) {
      throw new Error(`as a ${layout} float WAV it would pass the format's 4 GiB`);
    }
    status(`Exporting the ${layout} upmix …`);
    showProgress(0);
    // In jobs on the workers as the other exports (each job's stream starts
    // its restart lead early: one stream's bits), written to the disk.
    const pieces = new Map();
    let started = 0;
    await oneAtATime(() => {
      started = performance.now();
      return render(song, null, showProgress, undefined, (start, left, right, bytes, length, name) => {
        pieces.set(start, name || new Blob([bytes]));
      }, { upmix: { layout, settings: upmixSettings() }, wav: 32, files });
    });
    const head = wavExtensibleHeader(song.frames, channels, song.rate, mask);
    const order = [...pieces.keys()].sort((a, b) => a - b).map((start) => pieces.get(start));
    const blob = await jobsFile(head, order, 'audio/wav');
    offerExport(song, blob, order, files, `${song.name.replace(/\.[^.]*$/, '')}-upmix-${layout}.wav`,
      `${channels} channels, 32-bit float`, started);
  } catch (error) {
    status(`Export failed: ${error.message}`);
    await failedExport();
  } finally {
    hideProgress();
    $('export').disabled = false;
  }
}

async function exportOutput() {
  const output = $('export-output').value;
  if (output.startsWith('upmix-')) return exportUpmix(output.slice('upmix-'.length));
  // What you hear of the upmix is its speakers (folded back to stereo on two).
  if (output === 'mix' && state.preview) return exportUpmix('5.1');
  const format = $('export-format').value, flac = format === 'flac', bits = flac ? 16 : Number(format);
  const song = state.song, { controls, label, steps } = exportChoice(bits === 16);
  $('export').disabled = true;
  const files = await startExport();
  try {
    if (!flac && !wavFileHeader(song.frames, 2, song.rate, bits)) {
      throw new Error(`as a ${bits === 16 ? '16-bit' : 'float'} WAV it would pass the format's 4 GiB: ` +
        `choose ${bits === 16 ? '' : '16-bit WAV or '}FLAC`);
    }
    status(`Exporting ${label} …`);
    showProgress(0);
    // Each job's bytes go to a file of their own on the disk where the
    // browser lets the workers write there (export_file.js), else to a blob
    // (which the browser holds); the page's file is them in order after
    // the header.
    const pieces = new Map();
    // Timed from its own start (the pictures' render may go first).
    let started = 0;
    await oneAtATime(() => {
      started = performance.now();
      return render(song, controls, showProgress, undefined, (start, left, right, bytes, length, name) => {
        pieces.set(start, [length, name || new Blob([bytes])]);
      }, { flac, steps, wav: flac ? 0 : bits, files });
    });
    const order = [...pieces.keys()].sort((a, b) => a - b);
    // FLAC's shortest block but the last: a job's remainder of 4096.
    let shortest = flacBlockFrames;
    for (const start of order.slice(0, -1)) {
      const n = pieces.get(start)[0] % flacBlockFrames;
      if (n) shortest = Math.min(shortest, n);
    }
    const head = flac ? flacStreamHeader(song.frames, song.rate, shortest, flacBlockFrames)
      : wavFileHeader(song.frames, 2, song.rate, bits);
    const parts = order.map((start) => pieces.get(start)[1]);
    const blob = await jobsFile(head, parts, flac ? 'audio/flac' : 'audio/wav');
    offerExport(song, blob, parts, files, `${song.name.replace(/\.[^.]*$/, '')}-${label}.${flac ? 'flac' : 'wav'}`,
      flac ? '16-bit FLAC' : bits === 16 ? '16-bit PCM' : '32-bit float', started);
  } catch (error) {
    status(`Export failed: ${error.message}`);
    await failedExport();
  } finally {
    hideProgress();
    $('export').disabled = false;
  }
}

// --- live playback --------------------------------------------------------

// A worklet node running the engine in `context` with the controls as set.
// speakers: its output channels (6: the upmix's speakers as they are; 2:
// folded back to stereo). upmix: the upmix's settings to preview it from
// the first frame (else liveMessage's later).
export async function engineNode(context, controls = controlValues(), speakers = 2, upmix = null) {
  await context.audioWorklet.addModule('worklet.js');
  const node = new AudioWorkletNode(context, 'midsplit', {
    numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [speakers],
    channelCount: 2, channelCountMode: 'explicit', channelInterpretation: 'discrete',
    processorOptions: { wasm: state.wasm, controls },
  });
  const reply = await new Promise((resolve) => { node.port.onmessage = (e) => resolve(e.data); });
  if (upmix) node.port.postMessage({ upmix });
  return { node, reply };
}

// Playback feeds the node pieces of the song copied into buffers of their
// own, scheduled back to back a few seconds ahead: the song's arrays are
// never handed to the audio system (Firefox would take them away from the
// page), and a long song is never copied whole. With a loop, the pieces
// wrap from its end to its start.
//
// With `engine` ({latency, restartLead}) the node's engine starts a new
// stream restartLead frames before the offset and is run at once through
// the latency's frames after it: the first sound out is the offset's, with
// no latency of silence (a second at 8 kHz); at an offset of whole hops the
// output is bit for bit one run's. player.ready resolves once the pieces
// are scheduled.
const pieceFrames = 1 << 17;

export function playback(context, node, song, offset, loop = null, ahead = 6, engine = null) {
  const rate = song.rate, at = Math.min(song.frames, Math.round(offset * rate));
  // A loop never ends: it is scheduled a bounded time ahead.
  if (loop) ahead = Math.min(ahead, 60);
  const player = { pieces: [], next: at, when: context.currentTime, timer: 0, ended: false, stopped: false };
  let ready = Promise.resolve();
  if (engine) {
    const from = Math.max(0, at - engine.restartLead), to = Math.min(song.frames, at + engine.latency);
    const preroll = [songSlice(song, 0, from, to), songSlice(song, 1, from, to)];
    // Short of the latency (the song's end): silence stands in.
    const pad = (c) => {
      const full = new Float32Array(at - from + engine.latency);
      full.set(c);
      return full;
    };
    const input = preroll.map(pad);
    player.next = at + engine.latency;
    ready = new Promise((resolve) => {
      node.port.onmessage = (event) => event.data.prerolled && resolve();
    });
    node.port.postMessage({ restart: true, preroll: input }, input.map((c) => c.buffer));
  }
  const top = () => {
    while (!player.ended && player.when < context.currentTime + ahead) {
      let from = player.next;
      const end = loop ? Math.round(loop.to * rate) : song.frames;
      if (loop && (from >= end || from < Math.round(loop.from * rate))) from = Math.round(loop.from * rate);
      if (from >= end) {
        player.ended = true;
        player.endsAt = player.when;
        break;
      }
      const to = Math.min(end, from + pieceFrames);
      const buffer = new AudioBuffer({ length: to - from, numberOfChannels: 2, sampleRate: rate });
      buffer.copyToChannel(songSlice(song, 0, from, to), 0);
      buffer.copyToChannel(songSlice(song, 1, from, to), 1);
      const source = new AudioBufferSourceNode(context, { buffer });
      source.connect(node);
      source.start(player.when);
      player.pieces.push({ source, when: player.when, from, to });
      player.when += (to - from) / rate;
      player.next = to;
    }
    // Pieces long played are let go.
    while (player.pieces.length > 1 && player.pieces[1].when + 1 < context.currentTime) player.pieces.shift();
  };
  player.ready = ready.then(() => {
    if (player.stopped) return;
    player.when = Math.max(player.when, context.currentTime);
    top();
    if (Number.isFinite(ahead)) player.timer = setInterval(top, 500);
  });
  player.stop = () => {
    player.stopped = true;
    clearInterval(player.timer);
    for (const p of player.pieces) {
      p.source.onended = null;
      p.source.stop();
    }
    player.pieces = [];
  };
  // The song position (seconds) heard at context time t, `held` seconds late.
  player.positionAt = (t, held) => {
    const heard = t - held;
    let piece = player.pieces[0];
    for (const p of player.pieces) if (p.when <= heard) piece = p;
    if (!piece) return offset;
    return Math.min(piece.to, piece.from + Math.max(0, heard - piece.when) * rate) / rate;
  };
  return player;
}

async function ensureContext() {
  const rate = state.song.rate;
  if (state.context && state.context.sampleRate === rate) return;
  if (state.context) await state.context.close();
  state.context = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
  // Six speakers where the device has them: the upmix plays on them as it is.
  const destination = state.context.destination;
  state.speakers = destination.maxChannelCount >= 6 ? 6 : 2;
  destination.channelCount = state.speakers;
  destination.channelInterpretation = 'speakers';
  const { node, reply } = await engineNode(state.context, liveControls(), state.speakers);
  state.node = node;
  node.port.postMessage(liveMessage());
  node.connect(state.context.destination);
  $('upmix-speakers').textContent = state.speakers === 6 ? 'This device has six channels: the preview plays on its ' +
    'six speakers.' : 'This device has two channels: the preview is folded back to stereo.';
  const engineSeconds = reply.latency / rate;
  const device = (state.context.baseLatency || 0) + (state.context.outputLatency || 0);
  $('latency').textContent = `${Math.round((engineSeconds + device) * 1000)} ms ` +
    `(engine ${Math.round(engineSeconds * 1000)} ms, ${reply.latency} frames; audio device ${Math.round(device * 1000)} ms)`;
}

// The seconds between a piece starting and its sound out of the device.
// previewing: of the upmix (its own latency) or the engine.
function heldSeconds(previewing = state.preview) {
  return liveEngine(previewing).latency / state.song.rate + (state.context.outputLatency || 0);
}

// The latency and restart lead of what plays (playback()).
function liveEngine(previewing = state.preview) {
  return previewing ? { latency: state.engine.upmixLatency, restartLead: state.engine.restartLead } : state.engine;
}

function startPlayer(offset) {
  state.player = playback(state.context, state.node, state.song, offset, state.loop, 6, liveEngine());
}

// One toggle at a time (a key held down repeats).
let toggling = null;
function togglePlay() {
  if (!toggling) toggling = toggle().finally(() => { toggling = null; });
  return toggling;
}

async function toggle() {
  if (!state.song) return;
  if (state.playing) {
    await state.context.suspend();
    state.playing = false;
  } else {
    await ensureContext();
    const total = state.song.frames / state.song.rate;
    // At the end, Play starts over.
    if (!state.player && Number($('position').value) >= total - 0.05) $('position').value = '0';
    if (!state.player) startPlayer(Number($('position').value));
    await state.context.resume();
    state.playing = true;
    requestAnimationFrame(updateTime);
  }
  $('play').textContent = state.playing ? 'Pause' : 'Play';
  $('play').setAttribute('aria-pressed', String(state.playing));
}

function stopPlayer() {
  if (state.player) state.player.stop();
  state.player = null;
}

function stop() {
  stopPlayer();
  state.playing = false;
  $('play').textContent = 'Play';
  $('play').setAttribute('aria-pressed', 'false');
}

// The position heard now: the engine and the device hold some back.
function heardPosition(previewing = state.preview) {
  if (!state.player) return Number($('position').value);
  return state.player.positionAt(state.context.currentTime, heldSeconds(previewing));
}

function updateTime() {
  if (!state.song) return;
  const total = state.song.frames / state.song.rate, now = Math.min(total, heardPosition());
  if (state.player) {
    $('position').value = String(now);
    // The last piece played out (and the engine's latency after it): the end.
    if (state.player.ended && state.context.currentTime > state.player.endsAt + heldSeconds()) {
      stop();
      $('position').value = String(total);
    }
  }
  $('time').textContent = `${formatTime(now)} / ${formatTime(total)}`;
  $('position').setAttribute('aria-valuetext', `${formatTime(now)} of ${formatTime(total)}`);
  for (const [id, picture] of Object.entries(state.pictures)) drawPlayhead($(id), picture, now / total);
  if (state.playing) requestAnimationFrame(updateTime);
}

function seekTo(seconds) {
  if (!state.song) return;
  const total = state.song.frames / state.song.rate;
  $('position').value = String(Math.max(0, Math.min(total, seconds)));
  seek();
}

function seek() {
  if (state.player) {
    stopPlayer();
    if (state.playing) startPlayer(Number($('position').value));
  }
  updateTime();
}

// --- listener's controls ----------------------------------------------------

// A/B: the original (the engine's center and sides at 0 dB each, which sum
// to the input) at the same delay, through the same level ramps.
function liveControls() {
  if (!state.bypass) return controlValues();
  return controlValues({ center_level: 0, sides_level: 0, bass_to_sides: 0 });
}

// The worklet's message for the controls as set: the engine's, and the
// upmix's while it plays (the original: its default levels).
function liveMessage() {
  return { controls: liveControls(), upmix: state.preview ? upmixSettings(state.bypass) : null };
}

function toggleBypass() {
  state.bypass = !state.bypass;
  $('bypass').setAttribute('aria-pressed', String(state.bypass));
  $('bypass').textContent = state.bypass ? 'Original (B): on' : 'Original (B): off';
  if (state.node) state.node.port.postMessage(liveMessage());
}

// A loop of the section between the two times (seconds), or none.
function setLoop() {
  const total = state.song ? state.song.frames / state.song.rate : 0;
  const from = Math.max(0, Math.min(total, Number($('loop-from').value) || 0));
  let to = Number($('loop-to').value) || total;
  to = Math.max(from + 0.1, Math.min(total, to));
  state.loop = $('loop').checked && state.song ? { from, to } : null;
  if (state.player && state.playing) {
    const at = heardPosition();
    stopPlayer();
    startPlayer(state.loop && (at < from || at >= to) ? from : at);
  }
}

function keyboard(event) {
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  const target = event.target;
  const typing = target.matches('input[type=number], input[type=text], select, textarea');
  const slider = target.matches('input[type=range]');
  if (event.key === ' ' && !typing && !target.matches('button, input[type=checkbox], a')) {
    event.preventDefault();
    togglePlay();
  } else if ((event.key === 'ArrowLeft' || event.key === 'ArrowRight') && !typing && !slider) {
    event.preventDefault();
    seekTo(heardPosition() + (event.key === 'ArrowLeft' ? -5 : 5));
  } else if ((event.key === 'b' || event.key === 'B') && !typing && state.song) {
    toggleBypass();
  }
}

function clickToSeek(event) {
  if (!state.song) return;
  const r = event.currentTarget.getBoundingClientRect();
  seekTo(((event.clientX - r.left) / r.width) * (state.song.frames / state.song.rate));
}

// --- start ------------------------------------------------------------------

async function start() {
  // Kept for use without a network (offline.js); only where the browser allows it.
  if ('serviceWorker' in navigator && isSecureContext) {
    navigator.serviceWorker.register('offline.js').catch(() => {});
  }
  const response = await fetch('engine.wasm');
  state.wasm = await response.arrayBuffer();
  const exports = await loadEngineModule(state.wasm);
  state.controls = engineControls(exports);
  effects = effectList(enginePresets(exports));
  const engine = createEngine(exports, 44100);
  state.engine = { latency: engine.latency, upmixLatency: exports.msUpmixLatency(), restartLead: engine.restartLead,
    block: engine.block, kernels: engine.kernels,
    // {channels, mask} of each upmix layout the page exports.
    upmixLayouts: Object.fromEntries(['5.1', '7.1'].map((layout) => [layout,
      { channels: layout === '7.1' ? 8 : 6, mask: upmixChannelMask(exports, layout) }])) };
  engine.destroy();
  buildControls();
  $('kernels').textContent = `WebAssembly, kernel set "${state.engine.kernels}"`;
  $('file').addEventListener('change', () => $('file').files[0] && openSong($('file').files[0]));
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    $('drop').classList.add('over');
  });
  document.addEventListener('dragleave', () => $('drop').classList.remove('over'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    $('drop').classList.remove('over');
    if (e.dataTransfer.files[0]) openSong(e.dataTransfer.files[0]);
  });
  $('play').addEventListener('click', togglePlay);
  $('position').addEventListener('input', seek);
  $('export').addEventListener('click', exportOutput);
  $('bypass').addEventListener('click', toggleBypass);
  for (const id of ['loop', 'loop-from', 'loop-to']) $(id).addEventListener('change', setLoop);
  document.addEventListener('keydown', keyboard);
  for (const canvas of document.querySelectorAll('.pictures canvas')) canvas.addEventListener('click', clickToSeek);
  addEventListener('resize', () => {
    if (!state.song) return;
    drawPictures('input', state.song.summary, state.song.rate);
    if (state.rendered) drawPictures('output', state.rendered.summary, state.song.rate);
  });
  // Exports an earlier visit left (a reload, a crash) go before this one
  // offers any: none of its downloads can be running yet.
  await removeExportFiles();
  // Firefox keeps a chosen file across a reload; the page opens none by itself.
  $('file').value = '';
  status('Ready: open a song.');
}

// For the tests: the pieces the page is made of.
window.midsplit = { state, render, engineNode, playback, outputSettings, upmixSettings, liveEngine, ready: start() };
