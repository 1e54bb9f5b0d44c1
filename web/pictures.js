// The pictures of a song on canvases: a waveform (each column the lowest and
// highest sample of its stretch, left channel up, right down) and a
// spectrogram (each column a 1024-point spectrum of the channels' mean, low
// frequencies at the bottom, on a logarithmic frequency scale, in dB).

const fftSize = 1024;
const cosines = Float64Array.from({ length: fftSize / 2 }, (_, k) => Math.cos((-2 * Math.PI * k) / fftSize));
const sines = Float64Array.from({ length: fftSize / 2 }, (_, k) => Math.sin((-2 * Math.PI * k) / fftSize));

// In-place radix-2 FFT of re/im, fftSize values.
function fft(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; ++i) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let size = 2; size <= n; size *= 2) {
    const stride = n / size;
    for (let start = 0; start < n; start += size) {
      for (let k = 0; k < size / 2; ++k) {
        const wr = cosines[k * stride], wi = sines[k * stride];
        const a = start + k, b = a + size / 2;
        const xr = re[b] * wr - im[b] * wi, xi = re[b] * wi + im[b] * wr;
        re[b] = re[a] - xr;
        im[b] = im[a] - xi;
        re[a] += xr;
        im[a] += xi;
      }
    }
  }
}

function prepare(canvas) {
  const ratio = globalThis.devicePixelRatio || 1;
  canvas.width = Math.max(1, Math.round(canvas.clientWidth * ratio));
  canvas.height = Math.max(1, Math.round(canvas.clientHeight * ratio));
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.fillStyle = '#10141c';
  context.fillRect(0, 0, canvas.width, canvas.height);
  return context;
}

// What the pictures need of a long output, gathered from its pieces as a
// render delivers them (in any order), so the output itself is not kept: the
// lowest and highest sample of each of `bins` stretches per channel, and
// fftSize frames of the channels' mean around each of `excerpts` evenly
// spaced places.
export function pictureSummary(frames, bins = 4096, excerpts = 2048) {
  bins = Math.max(1, Math.min(bins, frames));
  const low = [new Float32Array(bins), new Float32Array(bins)], high = [new Float32Array(bins), new Float32Array(bins)];
  const mid = new Float32Array(excerpts * fftSize);
  const excerptStart = (k) => Math.floor(((k + 0.5) * frames) / excerpts) - fftSize / 2;
  return {
    frames, bins, low, high, excerpts, mid, excerptStart,
    add(start, left, right) {
      const end = start + left.length;
      [left, right].forEach((samples, c) => {
        for (let i = 0; i < samples.length; ++i) {
          const b = Math.floor(((start + i) * bins) / frames), v = samples[i];
          if (v < low[c][b]) low[c][b] = v;
          if (v > high[c][b]) high[c][b] = v;
        }
      });
      const first = Math.max(0, Math.floor(((start - fftSize) * excerpts) / frames));
      const last = Math.min(excerpts - 1, Math.ceil(((end + fftSize) * excerpts) / frames));
      for (let k = first; k <= last; ++k) {
        const at = excerptStart(k), a = Math.max(at, start), b = Math.min(at + fftSize, end);
        for (let f = a; f < b; ++f) mid[k * fftSize + f - at] = 0.5 * (left[f - start] + right[f - start]);
      }
    },
  };
}

// The lowest and highest sample of channel c over frames [from, to).
function extremes(source, c, from, to) {
  let low = 0, high = 0;
  if (source.add) {
    const a = Math.floor((from * source.bins) / source.frames);
    const b = Math.max(a + 1, Math.ceil((to * source.bins) / source.frames));
    for (let i = a; i < b && i < source.bins; ++i) {
      if (source.low[c][i] < low) low = source.low[c][i];
      if (source.high[c][i] > high) high = source.high[c][i];
    }
  } else {
    const samples = source[c];
    for (let i = from; i < to && i < samples.length; ++i) {
      const v = samples[i];
      if (v < low) low = v;
      if (v > high) high = v;
    }
  }
  return [low, high];
}

// source: the channels (Float32Arrays) or a pictureSummary.
export function drawWaveform(canvas, source, color) {
  const context = prepare(canvas);
  const { width, height } = canvas;
  const frames = source.add ? source.frames : source[0].length;
  context.fillStyle = color;
  (source.add ? [0, 1] : source.slice(0, 2).map((_, c) => c)).forEach((c) => {
    const middle = (height / 4) * (1 + 2 * c), scale = height / 4;
    for (let x = 0; x < width; ++x) {
      const from = Math.floor((x * frames) / width), to = Math.max(from + 1, Math.floor(((x + 1) * frames) / width));
      const [low, high] = extremes(source, c, from, to);
      const top = middle - Math.min(1, high) * scale, bottom = middle - Math.max(-1, low) * scale;
      context.fillRect(x, top, 1, Math.max(1, bottom - top));
    }
  });
}

// Black through blue, magenta and orange to pale yellow for 0 .. 1.
function heat(v) {
  const r = Math.min(255, 400 * v), g = Math.max(0, Math.min(255, 400 * (v - 0.45))),
    b = v < 0.35 ? 500 * v : Math.max(0, 175 - 400 * (v - 0.35)) + Math.max(0, 600 * (v - 0.85));
  return [r, g, Math.min(255, b)];
}

export function drawSpectrogram(canvas, source, sampleRate) {
  const context = prepare(canvas);
  const { width, height } = canvas;
  const frames = source.add ? source.frames : source[0].length;
  const image = context.createImageData(width, height);
  const re = new Float64Array(fftSize), im = new Float64Array(fftSize);
  const window = Float64Array.from({ length: fftSize }, (_, i) => 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / fftSize));
  const low = 30, high = sampleRate / 2, bins = fftSize / 2;
  // The bin each row shows: 30 Hz at the bottom to the Nyquist frequency at the top.
  const rowBin = Array.from({ length: height }, (_, y) => {
    const hz = low * Math.pow(high / low, (height - 1 - y) / Math.max(1, height - 1));
    return Math.min(bins - 1, Math.round((hz / high) * bins));
  });
  const [left, right] = source.add ? [] : [source[0], source[1] || source[0]];
  const levels = new Float32Array(width * height);  // dB, then shown from 80 dB under the loudest
  let loudest = -240;
  for (let x = 0; x < width; ++x) {
    if (source.add) {
      // The excerpt nearest the column's middle.
      const k = Math.min(source.excerpts - 1, Math.floor(((x + 0.5) * source.excerpts) / width));
      const start = source.excerptStart(k);
      for (let i = 0; i < fftSize; ++i) {
        const at = start + i;
        re[i] = at >= 0 && at < frames ? source.mid[k * fftSize + i] * window[i] : 0;
        im[i] = 0;
      }
    } else {
      const start = Math.floor(((x + 0.5) * frames) / width) - fftSize / 2;
      for (let i = 0; i < fftSize; ++i) {
        const at = start + i;
        re[i] = at >= 0 && at < frames ? 0.5 * (left[at] + right[at]) * window[i] : 0;
        im[i] = 0;
      }
    }
    fft(re, im);
    for (let y = 0; y < height; ++y) {
      const k = rowBin[y];
      const db = 10 * Math.log10((re[k] * re[k] + im[k] * im[k]) / (fftSize * fftSize) + 1e-24);
      levels[y * width + x] = db;
      if (db > loudest) loudest = db;
    }
  }
  for (let i = 0; i < levels.length; ++i) {
    const [r, g, b] = heat(Math.max(0, Math.min(1, (levels[i] - loudest + 80) / 80)));
    image.data.set([r, g, b, 255], 4 * i);
  }
  context.putImageData(image, 0, 0);
}

// A vertical line at the playing position (fraction 0 .. 1) over a picture
// kept as an image, so the line moves without redrawing the picture.
export function drawPlayhead(canvas, picture, fraction) {
  const context = canvas.getContext('2d');
  if (picture) context.putImageData(picture, 0, 0);
  const x = Math.round(fraction * canvas.width);
  context.fillStyle = '#ffffff';
  context.fillRect(x, 0, Math.max(1, Math.round(globalThis.devicePixelRatio || 1)), canvas.height);
}

export function snapshot(canvas) {
  return canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
}
