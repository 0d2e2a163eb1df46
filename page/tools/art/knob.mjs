// The knob filmstrip: 128 frames of 256 x 256 stacked vertically, frame 0 at the minimum
// and frame 127 at the maximum. The pointer and the amber value arc sweep 270 degrees,
// from seven-thirty to four-thirty.
export const KNOB_FRAMES = 128;
export const KNOB_SIZE = 256;

const C = KNOB_SIZE / 2; // centre of a frame
const SWEEP_START = -135;
const SWEEP = 270;

function polar(radius, degrees) {
  const a = ((degrees - 90) * Math.PI) / 180;
  return [C + radius * Math.cos(a), C + radius * Math.sin(a)];
}

function arc(radius, from, to) {
  const [x0, y0] = polar(radius, from);
  const [x1, y1] = polar(radius, to);
  const large = to - from > 180 ? 1 : 0;
  return `M${x0.toFixed(3)} ${y0.toFixed(3)}A${radius} ${radius} 0 ${large} 1 ${x1.toFixed(3)} ${y1.toFixed(3)}`;
}

const defs = `
<defs>
  <linearGradient id="body" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#2b4d58"/>
    <stop offset="1" stop-color="#0a1c22"/>
  </linearGradient>
  <linearGradient id="rim" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#7fa3a8"/>
    <stop offset="0.5" stop-color="#2f515b"/>
    <stop offset="1" stop-color="#05100f"/>
  </linearGradient>
</defs>`;

function ticks() {
  let out = '';
  for (let i = 0; i <= 10; i++) {
    const deg = SWEEP_START + (SWEEP * i) / 10;
    const major = i === 0 || i === 5 || i === 10;
    const [x0, y0] = polar(major ? 117 : 119, deg);
    const [x1, y1] = polar(126, deg);
    out += `<line x1="${x0.toFixed(2)}" y1="${y0.toFixed(2)}" x2="${x1.toFixed(2)}" y2="${y1.toFixed(2)}" `
      + `stroke="${major ? '#7fa3a8' : '#3f646c'}" stroke-width="${major ? 5 : 4}" stroke-linecap="round"/>`;
  }
  return out;
}

function frame(n) {
  const value = n / (KNOB_FRAMES - 1);
  const angle = SWEEP_START + SWEEP * value;
  const [px0, py0] = polar(34, angle);
  const [px1, py1] = polar(78, angle);
  const [dx, dy] = polar(104, angle);
  const track = arc(104, SWEEP_START, SWEEP_START + SWEEP);
  const swept = arc(104, SWEEP_START, angle);
  // Flat fills and unblurred halos: every frame is stored whole, so soft effects cost dearly
  // (the strip is rendered with crisp edges at twice the size and averaged down).
  const valueArc = n > 0
    ? `<path d="${swept}" stroke="#e0a860" stroke-width="22" fill="none" stroke-linecap="round" opacity="0.18"/>
       <path d="${swept}" stroke="#c87a3c" stroke-width="11" fill="none" stroke-linecap="round"/>
       <path d="${swept}" stroke="#e0a860" stroke-width="4" fill="none" stroke-linecap="round"/>`
    : '';
  return `
  ${ticks()}
  <path d="${track}" stroke="#0b1f26" stroke-width="14" fill="none" stroke-linecap="round"/>
  <path d="${track}" stroke="#163440" stroke-width="8" fill="none" stroke-linecap="round"/>
  ${valueArc}
  <circle cx="${C}" cy="${C + 5}" r="90" fill="#000" opacity="0.22"/>
  <circle cx="${C}" cy="${C + 3}" r="87" fill="#000" opacity="0.3"/>
  <circle cx="${C}" cy="${C}" r="86" fill="url(#rim)"/>
  <circle cx="${C}" cy="${C}" r="82" fill="url(#body)"/>
  <circle cx="${C}" cy="${C}" r="62" fill="#132c35" stroke="#0a1a20" stroke-width="2"/>
  <line x1="${px0.toFixed(2)}" y1="${py0.toFixed(2)}" x2="${px1.toFixed(2)}" y2="${py1.toFixed(2)}" stroke="#e8d9b8" stroke-width="12" stroke-linecap="round"/>
  <circle cx="${dx.toFixed(2)}" cy="${dy.toFixed(2)}" r="${n > 0 ? 7 : 5}" fill="${n > 0 ? '#f0c080' : '#3f646c'}"/>`;
}

export function knobSvg() {
  let frames = '';
  for (let n = 0; n < KNOB_FRAMES; n++) frames += `<g transform="translate(0 ${n * KNOB_SIZE})">${frame(n)}</g>`;
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${KNOB_SIZE}" height="${KNOB_SIZE * KNOB_FRAMES}" `
    + `viewBox="0 0 ${KNOB_SIZE} ${KNOB_SIZE * KNOB_FRAMES}">${defs}${frames}</svg>`;
}
