// Measures the client against the floor of its own stack, each pair side by side in one run with
// the runs alternated (A, B, A, B …), and prints the table docs/performance.md keeps.
// Usage (inside scripts/desktop-session): node bench/bench.mjs [BUILD_DIR]   (default build/bench)
// BENCH_ROUNDS sets the rounds per figure (default 10); BENCH_ONLY=startup,memory,requests,
// concurrency,size runs a subset; BENCH_LATENCY_MS the relay's delay each way (default 10).
import { execFile } from "node:child_process";
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir, cpus } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { gzipSync } from "node:zlib";
import { setTimeout as sleep } from "node:timers/promises";
import { startLatencyProxy } from "./lib/latency-proxy.mjs";
import { startUntil, stop, treePss } from "./lib/processes.mjs";
import { alternate, fmt, range, summary } from "./lib/stats.mjs";

const run = promisify(execFile);
const ROOT = resolve(fileURLToPath(import.meta.url), "../..");
const BUILD = resolve(ROOT, process.argv[2] ?? "build/bench");
const CLIENT = join(BUILD, "desktop/tvrl");
const BARE = join(BUILD, "bench/tvrl-bench-host");
const CURL = join(BUILD, "bench/tvrl-bench-curl");
const DEMO = join(BUILD, "demo-server/tvrl-demo-server");
// The end-to-end helpers (WebDriver, demo server) on this build's executables.
process.env.TVRL_BINARY = CLIENT;
process.env.TVRL_DEMO_SERVER = DEMO;
const { Session, startDriver, startDemoServer, waitFor, DEMO_ACCOUNTS } = await import("../e2e/lib/index.js");
const ACCOUNT = DEMO_ACCOUNTS.owner;
const ROUNDS = Number(process.env.BENCH_ROUNDS ?? 10);
const ONLY = process.env.BENCH_ONLY?.split(",");
const wanted = (name) => !ONLY || ONLY.includes(name);

const REQUESTS = 500;
const CONCURRENT = 100;
const WARMUP = 50;
// Each way, for the concurrency figure over a network-like round trip (BENCH_LATENCY_MS).
const LATENCY_MS = Number(process.env.BENCH_LATENCY_MS ?? 10);
const SETTLE_MS = 3000; // memory is read once start-up work (parsing, first layout, caches) is over
// A small JSON answer: one lead and the total.
const SMALL_JSON = "/api/v1/leads?page=1&pageSize=1";
const CREDENTIAL = ["service", "ru.tavrel.desktop", "account", "tokens"];

const rows = [];
const notes = [];
function report(row) {
  rows.push(row);
  const verdict = row.met === undefined ? "" : row.met ? "met" : "MISSED";
  console.log(`${row.figure}: ${row.measured} vs ${row.baseline} → ${row.ratio} (goal ${row.goal}) ${verdict}`);
}

function compare(figure, unit, digits, samples, goal, names) {
  const a = summary(samples.a);
  const b = summary(samples.b);
  const ratio = b.median / a.median;
  report({
    figure,
    baseline: `${names[0]}: ${range(a, digits)} ${unit}`,
    measured: `${names[1]}: ${range(b, digits)} ${unit}`,
    ratio: `${fmt(ratio, 2)}×`,
    goal: `≤ ${goal}×`,
    met: ratio <= goal,
  });
}

function loadAverage() {
  return readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");
}

async function login(baseUrl) {
  const response = await fetch(`${baseUrl}/api/v1/auth/login`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ ...ACCOUNT, deviceId: "bench" }),
  });
  if (!response.ok) throw new Error(`login to the demo server failed: ${response.status}`);
  return response.json();
}

async function clearSession() {
  await run("secret-tool", ["clear", ...CREDENTIAL]).catch(() => {});
}

// The session the client would have stored after a login, so that it opens on the dashboard.
async function storeSession(tokens) {
  const secret = JSON.stringify({ access: tokens.accessToken, refresh: tokens.refreshToken });
  const child = execFile("secret-tool", ["store", "--label=TVRL", "xdg:schema", "ru.tavrel.desktop", ...CREDENTIAL]);
  child.stdin.end(secret);
  await new Promise((ok, fail) => child.once("exit", (code) => (code === 0 ? ok() : fail(new Error("secret-tool store failed")))));
}

async function startupFigure(env) {
  await clearSession();
  const once = (binary) => async () => {
    const { child, ms } = await startUntil(binary, [], env, "login");
    await stop(child);
    return ms;
  };
  const samples = await alternate(ROUNDS, 1, once(BARE), once(CLIENT));
  compare("cold start: exec → login form interactive", "ms", 0, samples, 1.15, ["bare host", "client"]);
}

async function memoryFigure(server, env) {
  await storeSession(await login(server.url));
  const once = (binary, mark) => async () => {
    const { child } = await startUntil(binary, [], env, mark);
    await sleep(SETTLE_MS);
    const kib = treePss(child.pid);
    await stop(child);
    return kib / 1024;
  };
  const rounds = Math.max(3, Math.ceil(ROUNDS / 2));
  const samples = await alternate(rounds, 0, once(BARE, "login"), once(CLIENT, "dashboard"));
  await clearSession();
  compare("idle memory: PSS of the host and its web processes", "MiB", 1, samples, 1.15,
    ["bare host, login form", "client, dashboard"]);
}

// The client under WebDriver, signed in to the demo server; every timing is taken in the page.
async function signedInClient(baseUrl) {
  const driver = await startDriver({ TVRL_API_BASE_URL: baseUrl });
  const session = await Session.create(driver, CLIENT, ["--automation"]);
  await session.cmd("POST", "/timeouts", { script: 600000 });
  await waitFor(() => session.execute("return (document.readyState === 'complete' && !!window.tvrl) || undefined"), "the client");
  const signedIn = await session.invoke("login", ACCOUNT);
  if (!("fulfilled" in signedIn)) throw new Error(`login in the client failed: ${signedIn.rejected}`);
  return {
    async time(body) {
      const result = await session.settle(`(async () => {
        const call = () => window.tvrl.invoke("api_request", { method: "GET", path: ${JSON.stringify(SMALL_JSON)} });
        ${body}
      })()`);
      if (!("fulfilled" in result)) throw new Error(`in-page run failed: ${result.rejected}`);
      return result.fulfilled;
    },
    async close() {
      await session.quit();
      await driver.stop();
      await clearSession();
    },
  };
}

async function requestFigure(server) {
  const client = await signedInClient(server.url);
  try {
    const { accessToken } = await login(server.url);
    const curl = async () => {
      const { stdout } = await run(CURL, [server.url + SMALL_JSON, String(REQUESTS), String(WARMUP)], {
        env: { ...process.env, TVRL_BENCH_TOKEN: accessToken },
      });
      return JSON.parse(stdout).totalMs / REQUESTS;
    };
    const page = async () =>
      (await client.time(`
        for (let i = 0; i < ${WARMUP}; i++) await call();
        const start = performance.now();
        for (let i = 0; i < ${REQUESTS}; i++) await call();
        return performance.now() - start;`)) / REQUESTS;
    const samples = await alternate(ROUNDS, 1, curl, page);
    compare(`request overhead: ${REQUESTS} sequential GETs, per request`, "ms", 3, samples, 1.25,
      ["curl keep-alive", "api_request from the page"]);
    const ipc = [];
    for (let i = 0; i < 3; i++) {
      ipc.push(await client.time(`
        const status = () => window.tvrl.invoke("auth_status", {});
        for (let i = 0; i < ${WARMUP}; i++) await status();
        const start = performance.now();
        for (let i = 0; i < ${REQUESTS}; i++) await status();
        return (performance.now() - start) / ${REQUESTS};`));
    }
    // What a request costs beyond its two floors: the page ↔ host round trip of a call that does
    // no work (auth_status) and curl's own request on a kept-alive connection.
    const noop = summary(ipc).median;
    const curlMs = summary(samples.a).median;
    const pageMs = summary(samples.b).median;
    const beyond = pageMs - noop - curlMs;
    report({
      figure: "request cost beyond a no-op call's round trip and curl's request",
      baseline: `no-op call ${fmt(noop, 3)} ms + curl ${fmt(curlMs, 3)} ms`,
      measured: `api_request ${fmt(pageMs, 3)} ms`,
      ratio: `${fmt(beyond, 3)} ms`,
      goal: "≤ 0.1 ms",
      met: beyond <= 0.1,
    });
  } finally {
    await client.close();
  }
}

// The same 100 requests at once through the client (from the page) and through curl's multi
// interface on the same server, each after warm-up rounds that leave their connections open.
async function concurrencyFigure(baseUrl, where) {
  const client = await signedInClient(baseUrl);
  try {
    const { accessToken } = await login(baseUrl);
    const curl = async () => {
      const { stdout } = await run(CURL, [baseUrl + SMALL_JSON, String(CONCURRENT), "2", "3"], {
        env: { ...process.env, TVRL_BENCH_TOKEN: accessToken },
      });
      return JSON.parse(stdout).roundMs;
    };
    const many = async () =>
      (await client.time(`
        for (let i = 0; i < 2; i++) await Promise.all(Array.from({ length: ${CONCURRENT} }, call));
        const start = performance.now();
        for (let i = 0; i < 3; i++) await Promise.all(Array.from({ length: ${CONCURRENT} }, call));
        return performance.now() - start;`)) / 3;
    const samples = await alternate(ROUNDS, 1, curl, many);
    compare(`concurrency: ${CONCURRENT} requests at once, ${where}`, "ms", 1, samples, 1.5,
      ["curl multi", "api_request from the page"]);
  } finally {
    await client.close();
  }
}

async function sizeFigures() {
  const scratch = mkdtempSync(join(tmpdir(), "tvrl-bench-size-"));
  try {
    const stripped = join(scratch, "tvrl");
    await run("strip", ["-o", stripped, CLIENT]);
    const bytes = statSync(stripped).size;
    report({ figure: "size: stripped executable, interface included", baseline: "—",
      measured: `${fmt(bytes / 1024 / 1024, 2)} MiB`, ratio: "—", goal: "≤ 4 MiB", met: bytes <= 4 * 1024 * 1024 });
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
  const dist = join(ROOT, "ui/dist");
  const assets = join(dist, "assets");
  const files = readdirSync(assets).filter((f) => /\.(js|css)$/.test(f));
  const gzipped = new Map(files.map((f) => [f, gzipSync(readFileSync(join(assets, f)), { level: 9 }).length]));
  const sum = (names) => [...names].reduce((s, f) => s + gzipped.get(f), 0);
  const login = loginPath(dist);
  const each = [...login].map((f) => `${f.replace(/-[\w-]+\./, ".")} ${fmt(gzipped.get(f) / 1024, 1)}`).join(", ");
  report({ figure: "size: login path JS + CSS, gzip -9", baseline: "—",
    measured: `${fmt(sum(login) / 1024, 1)} KiB (${each})`, ratio: "—", goal: "≤ 30 KiB", met: sum(login) <= 30 * 1024 });
  report({ figure: "size: all JS + CSS (every screen), gzip -9", baseline: "—",
    measured: `${fmt(sum(files) / 1024, 1)} KiB in ${files.length} files`, ratio: "—", goal: "≤ 160 KiB",
    met: sum(files) <= 160 * 1024 });
}

// What the start page loads before any screen is entered: its script and stylesheet and their
// static imports; screens come later through dynamic imports and are not followed.
function loginPath(dist) {
  const page = readFileSync(join(dist, "index.html"), "utf8");
  const queue = [...page.matchAll(/(?:src|href)="\/assets\/([^"]+\.(?:js|css))"/g)].map((m) => m[1]);
  const seen = new Set();
  while (queue.length) {
    const file = queue.shift();
    if (seen.has(file)) continue;
    seen.add(file);
    if (!file.endsWith(".js")) continue;
    const code = readFileSync(join(dist, "assets", file), "utf8");
    for (const m of code.matchAll(/(?:from|import)\s*"\.\/([^"]+\.js)"/g)) queue.push(m[1]);
  }
  return seen;
}

function table() {
  const lines = [
    `| figure | baseline: median (min–max) | client: median (min–max) | ratio | goal | |`,
    `|---|---|---|---|---|---|`,
    ...rows.map((r) => `| ${r.figure} | ${r.baseline} | ${r.measured} | ${r.ratio} | ${r.goal} | ${r.met ? "met" : "missed"} |`),
  ];
  return lines.join("\n");
}

async function main() {
  for (const file of [CLIENT, BARE, CURL, DEMO]) {
    if (!existsSync(file)) throw new Error(`${file} is missing: build first (make bench builds everything)`);
  }
  if (!process.env.DISPLAY) throw new Error("no display: run inside scripts/desktop-session (make bench does)");
  const loadBefore = loadAverage();
  console.log(`bench: ${BUILD}, ${ROUNDS} rounds, ${cpus().length} CPUs, load average ${loadBefore}`);
  const server = await startDemoServer();
  const env = { TVRL_API_BASE_URL: server.url };
  try {
    if (wanted("size")) await sizeFigures();
    if (wanted("startup")) await startupFigure(env);
    if (wanted("memory")) await memoryFigure(server, env);
    if (wanted("requests")) await requestFigure(server);
    if (wanted("concurrency")) {
      await concurrencyFigure(server.url, "loopback");
      const proxy = await startLatencyProxy(server.url, LATENCY_MS);
      try {
        await concurrencyFigure(proxy.url, `${2 * LATENCY_MS} ms round trip`);
      } finally {
        await proxy.stop();
      }
    }
  } finally {
    await server.stop();
  }
  const text = [
    table(),
    "",
    ...notes.map((n) => `- ${n}`),
    `- ${ROUNDS} rounds, ${cpus().length} CPUs, load average before ${loadBefore}, after ${loadAverage()}`,
  ].join("\n");
  console.log(`\n${text}`);
  writeFileSync(join(BUILD, "bench-results.md"), `${text}\n`);
  console.log(`\n(written to ${join(BUILD, "bench-results.md")})`);
}

main().catch((error) => {
  console.error(`bench: ${error.message}`);
  process.exit(1);
});
