// The button sprite: two frames of 256 x 256 stacked vertically, the key released (top)
// and the key lit (bottom), whose amber face and rim glow.
export const BUTTON_SIZE = 256;

function key(lit) {
  const face = lit ? 'url(#faceLit)' : 'url(#faceOff)';
  const rim = lit ? '#e0a860' : '#2f515b';
  const led = lit
    ? `<rect x="98" y="34" width="60" height="12" rx="6" fill="#e0a860" opacity="0.45" filter="url(#soft)"/>
       <rect x="104" y="36" width="48" height="8" rx="4" fill="#f0c080"/>`
    : `<rect x="104" y="36" width="48" height="8" rx="4" fill="#1a2f36" stroke="#0a181d" stroke-width="2"/>`;
  const glow = lit
    ? `<rect x="22" y="22" width="212" height="212" rx="30" fill="none" stroke="#e0a860" stroke-width="10" opacity="0.6" filter="url(#glow)"/>`
    : '';
  return `
  <rect x="22" y="27" width="212" height="212" rx="30" fill="#000" opacity="0.45" filter="url(#shadow)"/>
  ${glow}
  <rect x="22" y="22" width="212" height="212" rx="30" fill="url(#bezel)"/>
  <rect x="30" y="30" width="196" height="196" rx="24" fill="${face}" stroke="${rim}" stroke-width="${lit ? 5 : 3}"/>
  <rect x="38" y="34" width="180" height="58" rx="18" fill="#fff" opacity="${lit ? 0.07 : 0.04}"/>
  ${led}`;
}

export function buttonSvg() {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${BUTTON_SIZE}" height="${BUTTON_SIZE * 2}" viewBox="0 0 ${BUTTON_SIZE} ${BUTTON_SIZE * 2}">
<defs>
  <linearGradient id="bezel" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#2c4a54"/>
    <stop offset="1" stop-color="#071317"/>
  </linearGradient>
  <linearGradient id="faceOff" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#1d3b45"/>
    <stop offset="1" stop-color="#0d2229"/>
  </linearGradient>
  <radialGradient id="faceLit" cx="0.5" cy="0.45" r="0.7">
    <stop offset="0" stop-color="#6a3e1c"/>
    <stop offset="0.7" stop-color="#3c2412"/>
    <stop offset="1" stop-color="#28180c"/>
  </radialGradient>
  <filter id="shadow" x="-20%" y="-20%" width="140%" height="140%"><feGaussianBlur stdDeviation="4.5"/></filter>
  <filter id="glow" x="-20%" y="-20%" width="140%" height="140%"><feGaussianBlur stdDeviation="6"/></filter>
  <filter id="soft" x="-50%" y="-100%" width="200%" height="300%"><feGaussianBlur stdDeviation="5"/></filter>
</defs>
<g>${key(false)}</g>
<g transform="translate(0 ${BUTTON_SIZE})">${key(true)}</g>
</svg>`;
}
