// The page: opens a song, plays it through the engine in an audio worklet,
// draws its pictures, renders and exports outputs in workers. Plain DOM, no
// framework; everything comes from this origin.
import { createEngine, engineControls, enginePresets, loadEngineModule, segmentInput, vocalRemover }
  from './engine.js';
import { drawPlayhead, drawSpectrogram, drawWaveform, snapshot } from './pictures.js';
import { declaredRate, encodeWav } from './wav.js';

const $ = (id) => document.getElementById(id);

// The effects: the center and the sides, then the Mix effect's presets
// (the plug-ins' table, from the module). Each sets the two levels ('off':
// the level's minimum) and the mask (the whole band at the center, or the
// preset's band); the bass mode stays as the user left it.
let effects = [];
const state = {
  wasm: null,      // the module's bytes
  controls: [],    // the module's controls, with .value and .input
  song: null,      // {name, rate, channels: [left, right]}
  context: null,   // the live AudioContext (made on the first Play)
  node: null,      // its worklet node
  source: null,    // the playing buffer source
  startedAt: 0,    // context time at which position 0 would have played
  playing: false,
  rendered: null,  // {key, channels}: the last render of the mix as set
  rendering: null,
  engine: null,    // {latency, restartLead, block (the hop: segments start on hops), kernels}
  pictures: {},    // canvas id -> image without the playhead
};

function status(message) {
  $('status').textContent = message;
}

function controlBySymbol(symbol) {
  return state.controls.find((c) => c.symbol === symbol);
}

function controlValues(settings) {
  return state.controls.map((c) => [c.port, settings ? settings[c.symbol] ?? c.value : c.value]);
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

// The value as shown: a level at its minimum is off, the band's ends at the
// edges of their ranges are no limit, the position names its side.
function valueText(control) {
  const v = control.value, unit = { db: ' dB', hz: ' Hz' }[control.unit] || '';
  if (control.silentBelow && v <= control.min) return 'off';
  if ((control.symbol === 'band_low' && v <= control.min) || (control.symbol === 'band_high' && v >= control.max)) {
    return 'no limit';
  }
  if (control.symbol === 'position') return v === 0 ? 'center' : `${Math.abs(v).toFixed(2)} ${v < 0 ? 'left' : 'right'}`;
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
  if (state.node && send) state.node.port.postMessage({ controls: [[control.port, value]] });
  if (fromUser) $('effect').value = 'custom';
  scheduleRender();
}

const maskSymbols = ['position', 'width', 'band_low', 'band_high'];

function buildControls() {
  for (const control of state.controls) {
    const fieldset = $(maskSymbols.includes(control.symbol) ? 'mask' : 'mix');
    const row = document.createElement('div');
    row.className = control.toggle ? 'control toggle' : 'control';
    const id = `control-${control.symbol}`;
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
  ];
}

function chooseEffect(id) {
  const effect = effects.find((e) => e.id === id);
  $('effect').value = id;
  if (!effect) return;
  for (const [symbol, value] of Object.entries(effect.set)) {
    const control = controlBySymbol(symbol);
    if (control) setControl(control, value === 'off' ? control.min : Math.max(control.min, value), false, false);
  }
  if (state.node) state.node.port.postMessage({ controls: controlValues() });
}

// --- the song -------------------------------------------------------------

async function openSong(file) {
  status(`Opening ${file.name} …`);
  try {
    const bytes = await file.arrayBuffer();
    // Decoded at its own rate where the file says it (decoding resamples to the context's).
    const rate = declaredRate(bytes) || 44100;
    const decoder = new OfflineAudioContext(2, 1, rate);
    const buffer = await decoder.decodeAudioData(bytes);
    const left = buffer.getChannelData(0);
    const right = buffer.numberOfChannels > 1 ? buffer.getChannelData(1) : left;
    stop();
    state.song = { name: file.name, rate: buffer.sampleRate, channels: [left, right], buffer };
    state.rendered = null;
    const seconds = buffer.length / buffer.sampleRate;
    $('song').textContent = `${file.name}: ${formatTime(seconds)}, ${buffer.sampleRate} Hz, ` +
      `${buffer.numberOfChannels === 1 ? 'mono (played as both channels)' : 'stereo'}`;
    $('position').max = String(seconds);
    $('position').value = '0';
    for (const id of ['play', 'position', 'export']) $(id).disabled = false;
    drawPictures('input', state.song.channels, state.song.rate);
    if (!state.context || state.context.sampleRate !== buffer.sampleRate) {
      $('latency').textContent = `${Math.round((state.engine.latency / buffer.sampleRate) * 1000)} ms in the engine ` +
        `(${state.engine.latency} frames), the audio device's shown when it plays`;
    }
    updateTime();
    status(`${file.name} is open.`);
    scheduleRender(0);
  } catch (error) {
    status(`Could not open ${file.name}: this browser cannot decode it (${error.message || error}).`);
  }
}

function drawPictures(side, channels, rate) {
  drawWaveform($(`${side}-wave`), channels, side === 'input' ? '#7fc8ff' : '#ffb86b');
  drawSpectrogram($(`${side}-spectrum`), channels, rate);
  for (const kind of ['wave', 'spectrum']) state.pictures[`${side}-${kind}`] = snapshot($(`${side}-${kind}`));
}

// --- rendering in workers ---------------------------------------------------

let workers = [];

function workerPool(count) {
  while (workers.length < count) workers.push(new Worker('export-worker.js', { type: 'module' }));
  return workers;
}

// Renders the song with the given control values: each worker a stretch of
// whole hops with its own engine, started restartLead frames early, so the
// result is bit for bit one run's. progress(fraction); count: workers to use
// (default: one per core the browser reports, at most 8).
export function render(song, controls, progress, count = Math.min(8, navigator.hardwareConcurrency || 1)) {
  const frames = song.channels[0].length;
  const pool = workerPool(Math.max(1, count));
  const hop = state.engine.block;
  const minimum = 64 * hop;  // below this the restart lead is not worth a worker
  const parts = Math.max(1, Math.min(count, pool.length, Math.floor(frames / minimum)));
  const size = Math.ceil(frames / parts / hop) * hop;
  const out = [new Float32Array(frames), new Float32Array(frames)];
  const done = new Array(parts).fill(0);
  const jobs = [];
  for (let p = 0; p < parts; ++p) {
    const start = p * size, end = Math.min(frames, start + size);
    if (start >= end) break;
    const input = segmentInput(state.engine, start, end, frames);
    jobs.push(new Promise((resolve, reject) => {
      const worker = pool[p];
      worker.onmessage = (event) => {
        const m = event.data;
        if (m.error) reject(new Error(m.error));
        else if (m.progress !== undefined) {
          done[p] = m.progress;
          progress(done.reduce((a, b) => a + b, 0) / frames);
        } else {
          out[0].set(m.left, start);
          out[1].set(m.right, start);
          done[p] = end - start;
          progress(done.reduce((a, b) => a + b, 0) / frames);
          resolve();
        }
      };
      const left = song.channels[0].slice(input.from, input.to), right = song.channels[1].slice(input.from, input.to);
      worker.postMessage({ wasm: state.wasm, rate: song.rate, controls, left, right, from: input.from, start, end },
        [left.buffer, right.buffer]);
    }));
  }
  return Promise.all(jobs).then(() => out);
}

function showProgress(fraction) {
  $('progress').value = fraction;
}

// Renders the mix as set for the "playing" pictures (and an export of it),
// once the controls have rested for a moment; one render at a time.
let renderTimer = 0;
function scheduleRender(delay = 400) {
  if (!state.song) return;
  clearTimeout(renderTimer);
  renderTimer = setTimeout(renderPlaying, delay);
}

async function renderPlaying() {
  if (state.rendering) {
    state.rendering.then(() => scheduleRender(0));
    return;
  }
  const song = state.song, controls = controlValues();
  const key = JSON.stringify(controls);
  if (state.rendered && state.rendered.key === key) return;
  status('Rendering the output for the pictures …');
  state.rendering = render(song, controls, showProgress).then((channels) => {
    if (song !== state.song) return;
    state.rendered = { key, channels };
    drawPictures('output', channels, song.rate);
    status('Output rendered.');
  }).catch((error) => status(`Rendering failed: ${error.message}`)).finally(() => {
    state.rendering = null;
  });
}

async function exportOutput() {
  const song = state.song, output = $('export-output').value;
  const controls = outputSettings(output);
  const key = JSON.stringify(controls);
  $('export').disabled = true;
  $('download').hidden = true;
  try {
    if (state.rendering) await state.rendering;
    status(`Rendering ${output} …`);
    const started = performance.now();
    const channels = state.rendered && state.rendered.key === key ? state.rendered.channels
      : await render(song, controls, showProgress);
    const seconds = (performance.now() - started) / 1000;
    const blob = new Blob([encodeWav(channels, song.rate)], { type: 'audio/wav' });
    const link = $('download');
    if (link.href) URL.revokeObjectURL(link.href);
    link.href = URL.createObjectURL(blob);
    const name = `${song.name.replace(/\.[^.]*$/, '')}-${output}.wav`;
    link.download = name;
    link.textContent = `Download ${name} (${(blob.size / 1048576).toFixed(1)} MB)`;
    link.hidden = false;
    showProgress(1);
    status(`${name} is ready (rendered in ${seconds.toFixed(2)} s, ` +
      `${(song.channels[0].length / song.rate / Math.max(seconds, 1e-3)).toFixed(0)} times real time).`);
    link.focus();
  } catch (error) {
    status(`Export failed: ${error.message}`);
  } finally {
    $('export').disabled = false;
  }
}

// --- live playback --------------------------------------------------------

// A worklet node running the engine in `context` with the controls as set.
export async function engineNode(context, controls = controlValues()) {
  await context.audioWorklet.addModule('worklet.js');
  const node = new AudioWorkletNode(context, 'midsplit', {
    numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [2],
    channelCount: 2, channelCountMode: 'explicit', channelInterpretation: 'discrete',
    processorOptions: { wasm: state.wasm, controls },
  });
  const reply = await new Promise((resolve) => { node.port.onmessage = (e) => resolve(e.data); });
  return { node, reply };
}

async function ensureContext() {
  const rate = state.song.rate;
  if (state.context && state.context.sampleRate === rate) return;
  if (state.context) await state.context.close();
  state.context = new AudioContext({ sampleRate: rate, latencyHint: 'interactive' });
  const { node, reply } = await engineNode(state.context);
  state.node = node;
  node.connect(state.context.destination);
  const engineSeconds = reply.latency / rate;
  const device = (state.context.baseLatency || 0) + (state.context.outputLatency || 0);
  $('latency').textContent = `${Math.round((engineSeconds + device) * 1000)} ms ` +
    `(engine ${Math.round(engineSeconds * 1000)} ms, ${reply.latency} frames; audio device ${Math.round(device * 1000)} ms)`;
}

function startSource(offset) {
  const source = new AudioBufferSourceNode(state.context, { buffer: state.song.buffer });
  source.connect(state.node);
  source.onended = () => {
    if (state.source === source) stop();
  };
  state.node.port.postMessage({ restart: true });
  source.start(0, offset);
  state.source = source;
  state.startedAt = state.context.currentTime - offset;
}

async function togglePlay() {
  if (!state.song) return;
  if (state.playing) {
    await state.context.suspend();
    state.playing = false;
  } else {
    await ensureContext();
    if (!state.source) startSource(Number($('position').value));
    await state.context.resume();
    state.playing = true;
    requestAnimationFrame(updateTime);
  }
  $('play').textContent = state.playing ? 'Pause' : 'Play';
  $('play').setAttribute('aria-pressed', String(state.playing));
}

function stop() {
  if (state.source) {
    state.source.onended = null;
    state.source.stop();
    state.source = null;
  }
  state.playing = false;
  $('play').textContent = 'Play';
  $('play').setAttribute('aria-pressed', 'false');
}

// The position heard now: the engine and the device hold some back.
function heardPosition() {
  if (!state.source) return Number($('position').value);
  const held = state.engine.latency / state.song.rate + (state.context.outputLatency || 0);
  return Math.max(0, state.context.currentTime - state.startedAt - held);
}

function updateTime() {
  if (!state.song) return;
  const total = state.song.channels[0].length / state.song.rate, now = Math.min(total, heardPosition());
  if (state.playing) $('position').value = String(now);
  $('time').textContent = `${formatTime(now)} / ${formatTime(total)}`;
  $('position').setAttribute('aria-valuetext', `${formatTime(now)} of ${formatTime(total)}`);
  for (const [id, picture] of Object.entries(state.pictures)) drawPlayhead($(id), picture, now / total);
  if (state.playing) requestAnimationFrame(updateTime);
}

function seek() {
  if (state.source) {
    state.source.onended = null;
    state.source.stop();
    state.source = null;
    if (state.playing) startSource(Number($('position').value));
  }
  updateTime();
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
  state.engine = { latency: engine.latency, restartLead: engine.restartLead, block: engine.block,
    kernels: engine.kernels };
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
  addEventListener('resize', () => {
    if (!state.song) return;
    drawPictures('input', state.song.channels, state.song.rate);
    if (state.rendered) drawPictures('output', state.rendered.channels, state.song.rate);
  });
  status('Ready: open a song.');
}

// For the tests: the pieces the page is made of.
window.midsplit = { state, render, engineNode, outputSettings, ready: start() };
