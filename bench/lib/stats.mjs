// Summaries of alternated samples: the machine is shared, so only figures taken side by side in
// one run are compared, and each is reported as median, min and max.

export function summary(samples) {
  const sorted = [...samples].sort((a, b) => a - b);
  const mid = sorted.length >> 1;
  const median = sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
  return { median, min: sorted[0], max: sorted[sorted.length - 1], n: sorted.length };
}

// Runs `rounds` rounds of A then B (after `warmup` rounds that are thrown away) and returns both
// sample lists.
export async function alternate(rounds, warmup, a, b) {
  const samples = { a: [], b: [] };
  for (let i = 0; i < warmup + rounds; i++) {
    const x = await a();
    const y = await b();
    if (i >= warmup) {
      samples.a.push(x);
      samples.b.push(y);
    }
  }
  return samples;
}

export const fmt = (value, digits = 1) => value.toFixed(digits);
export const range = (s, digits = 1) =>
  `${fmt(s.median, digits)} (${fmt(s.min, digits)}–${fmt(s.max, digits)})`;
