// Measures the client against the floor of its own stack, each pair side by side in one run with
// the runs alternated (A, B, A, B …), and prints the table docs/performance.md keeps.
// Usage (inside scripts/desktop-session): node bench/bench.mjs [BUILD_DIR]   (default build/bench)
// BENCH_ROUNDS sets the rounds per figure (default 10); BENCH_ONLY=startup,memory,requests,
// concurrency,size,screens,soak,json runs a subset; BENCH_LATENCY_MS the relay's delay each way (default
// 10); SOAK_ROUNDS the soak's rounds through every route (default 300, the first 20 a warm-up);
// SOAK_IDLE_MS idle time after each round, so that the web process may be recycled.
import { execFile } from "node:child_process";
import { existsSync, readdirSync, readFileSync, statSync, writeFileSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir, cpus } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { gzipSync } from "node:zlib";
import { setTimeout as sleep } from "node:timers/promises";
import { startLatencyProxy } from "./lib/latency-proxy.mjs";
import { pageFullCollections } from "./lib/gclog.mjs";
import { commandOf, descendants, rssKiB, startUntil, stop, treePss } from "./lib/processes.mjs";
import { alternate, fmt, range, summary } from "./lib/stats.mjs";

const run = promisify(execFile);
const ROOT = resolve(fileURLToPath(import.meta.url), "../..");
const BUILD = resolve(ROOT, process.argv[2] ?? "build/bench");
const CLIENT = join(BUILD, "desktop/tvrl");
const BARE = join(BUILD, "bench/tvrl-bench-host");
const CURL = join(BUILD, "bench/tvrl-bench-curl");
const DEMO = join(BUILD, "demo-server/tvrl-demo-server");
const DEMO_BENCH = join(BUILD, "demo-server/tvrl-demo-bench");
const JSON_BENCH = join(BUILD, "bench/tvrl-bench-json");
// The end-to-end helpers (WebDriver, demo server) on this build's executables.
process.env.TVRL_BINARY = CLIENT;
process.env.TVRL_DEMO_SERVER = DEMO;
const { Session, startDriver, startDemoServer, waitFor, DEMO_ACCOUNTS } = await import("../e2e/lib/index.js");
const { routeTable } = await import("../e2e/lib/routes.js");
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
// What the dashboard asks for, its only request.
const DASHBOARD = "/api/v1/dashboard";
const CREDENTIAL = ["service", "ru.tavrel.desktop", "account", "tokens"];
// The screens are timed on an agency this many times the sample (6,000 objects, 12,000 leads).
const SCREEN_SCALE = 100;
// The soak: rounds through every route, the first ones a warm-up (every screen's code loaded,
// caches filled, the engine's heap grown to its working size), memory read after each round.
// Driven without pause, the page's engine makes its full collections only every 100–130 rounds
// (1,900–2,500 changes), and the figures after a full collection need at least two bursts.
const SOAK_ROUNDS = Number(process.env.SOAK_ROUNDS ?? 300);
const SOAK_WARMUP = Math.min(20, Math.floor(SOAK_ROUNDS / 5));

const rows = [];
const notes = [];
function report(row) {
  rows.push(row);
  const verdict = row.met === undefined ? "" : row.met ? "met" : "MISSED";
  console.log(`${row.figure}: ${row.measured} vs ${row.baseline} → ${row.ratio} (goal ${row.goal}) ${verdict}`);
}

// `goal` null: the ratio is reported without one.
function compare(figure, unit, digits, samples, goal, names) {
  const a = summary(samples.a);
  const b = summary(samples.b);
  const ratio = b.median / a.median;
  report({
    figure,
    baseline: `${names[0]}: ${range(a, digits)} ${unit}`,
    measured: `${names[1]}: ${range(b, digits)} ${unit}`,
    ratio: `${fmt(ratio, 2)}×`,
    goal: goal === null ? "—" : `≤ ${goal}×`,
    met: goal === null ? undefined : ratio <= goal,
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

// A signed-in start, as every morning: exec → the dashboard's numbers painted (its tiles are drawn
// only once its answer is in), the client opening on a stored session. Its floor: the bare host's
// form, then the dashboard's one request made by curl on a fresh connection, the two times added.
async function dashboardFigure(server, env) {
  await storeSession(await login(server.url));
  // A session of its own, so that the client's renewals never touch curl's token.
  const { accessToken } = await login(server.url);
  const floor = async () => {
    const { child, ms } = await startUntil(BARE, [], env, "login");
    await stop(child);
    const { stdout } = await run(CURL, [server.url + DASHBOARD, "1", "0"], {
      env: { ...process.env, TVRL_BENCH_TOKEN: accessToken },
    });
    return ms + JSON.parse(stdout).totalMs;
  };
  const client = async () => {
    const { child, ms } = await startUntil(CLIENT, [], env, "dashboard");
    await stop(child);
    return ms;
  };
  const samples = await alternate(ROUNDS, 1, floor, client);
  await clearSession();
  compare("signed-in start: exec → the dashboard's numbers painted", "ms", 0, samples, 1.15,
    ["bare host's form + the dashboard's request by curl", "client"]);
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
async function signedInClient(baseUrl, env = {}) {
  const driver = await startDriver({ TVRL_API_BASE_URL: baseUrl, ...env });
  let session = await Session.create(driver, CLIENT, ["--automation"]);
  // Drivers attached after a recycle ended the session with the web process it drove.
  const attached = [];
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
    // The login above went past the interface, which still shows its form: a reload lets it find
    // the stored session and open on the dashboard.
    async openApplication() {
      await session.execute(`location.hash = "#/dashboard"; setTimeout(() => location.reload(), 0)`);
      await waitFor(() => session.execute("return !!document.querySelector('.kpi') || undefined"), "the dashboard");
    },
    // A recycle ended the web process and with it the WebDriver session.
    async reattach() {
      const host = descendants(driver.pid).find((pid) => commandOf(pid) === "tvrl");
      const extra = await Session.attachTo(host);
      attached.push(extra.driver);
      session = extra.session;
      await session.cmd("POST", "/timeouts", { script: 600000 });
      await waitFor(() => session.execute("return !!document.querySelector('.sidebar') || undefined"), "the page after a recycle");
    },
    windowRect: () => session.cmd("GET", "/window/rect"),
    // The host and its web and network processes, by name.
    processes() {
      const host = descendants(driver.pid).find((pid) => commandOf(pid) === "tvrl");
      if (host === undefined) throw new Error("the client's process was not found");
      return [host, ...descendants(host)].map((pid) => ({ pid, name: commandOf(pid) }));
    },
    // What the client and its web process wrote to stderr.
    log: () => driver.stderr(),
    async close() {
      if (attached.length > 0) await session.cmd("DELETE", "/window").catch(() => {});
      await session.quit();
      for (const extra of attached) await extra.stop();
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

// In the page: `timeTo(act, marks)` runs act() and returns the time from it to each mark (the
// first DOM change after which its check holds, in order) and to the frame after the last one
// was painted (two animation frames: the first runs before that paint, the second after it).
const SCREEN_KIT = `
  const get = (path) => window.tvrl.invoke("api_request", { method: "GET", path });
  const frames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  const when = (holds) => new Promise((done) => {
    if (holds()) return done();
    const watch = new MutationObserver(() => holds() && (watch.disconnect(), done()));
    watch.observe(document.body, { childList: true, subtree: true, characterData: true });
  });
  // A different element than the one shown now, once check(element) holds.
  const fresh = (selector, check = () => true) => {
    const old = document.querySelector(selector);
    return () => { const now = document.querySelector(selector); return !!now && now !== old && check(now) };
  };
  const rows = () => fresh("main tbody", (body) => body.rows.length > 0);
  const timeTo = async (act, marks) => {
    const checks = Object.entries(marks).map(([name, make]) => [name, make()]);
    const start = performance.now();
    act();
    const at = {};
    for (const [name, holds] of checks) {
      await when(holds);
      at[name] = performance.now() - start;
    }
    await frames();
    at.painted = performance.now() - start;
    return at;
  };
  // The dashboard, shown and idle: every timed route starts from it, so the screen mounts anew.
  const fromDashboard = async () => {
    location.hash = "#/dashboard";
    await when(() => !!document.querySelector(".kpi"));
    await frames();
  };
  const open = (route, marks) => fromDashboard().then(() => timeTo(() => (location.hash = route), marks));
  const timed = async (requests) => {
    const start = performance.now();
    await requests();
    return performance.now() - start;
  };
`;

// The three list screens, timed from the route set to their first page's rows painted, against
// the same request alone; marks in between show where the time goes.
const LISTS = [
  { name: "object list", route: "#/objects", page: "/api/v1/objects?page=1&pageSize=20", staff: true },
  { name: "lead list", route: "#/leads", page: "/api/v1/leads?page=1&pageSize=20", staff: true },
  { name: "call log", route: "#/calls", page: "/api/v1/calls?page=1&pageSize=20", staff: false },
];
const FILTER = { select: "#object-type", value: "Apartment", page: "/api/v1/objects?type=Apartment&page=1&pageSize=20" };

// `bare` and `screen` return objects of timings; the figure compares `key` of each, and the
// medians of every timing go to the notes.
async function screenFigure(figure, bare, screen, names, breakdown) {
  const samples = await alternate(ROUNDS, 1, bare, screen);
  const pick = (list, key) => list.map((sample) => sample[key]);
  compare(figure, "ms", 1, { a: pick(samples.a, "request"), b: pick(samples.b, "painted") }, null, names);
  const median = (list) => Object.fromEntries(Object.keys(list[0]).map((key) => [key, summary(pick(list, key)).median]));
  notes.push(breakdown(median(samples.a), median(samples.b)));
}

async function screenFigures(server) {
  const client = await signedInClient(server.url);
  try {
    await client.openApplication();
    const inPage = (body) => client.time(`${SCREEN_KIT}\n${body}`);
    const marks = `{ mounted: () => fresh("main .content"), rows }`;
    for (const list of LISTS) {
      const team = list.staff ? `at.team = await timed(() => get("/api/v1/team"));` : "";
      await screenFigure(
        `${list.name}: route entered → rows painted (×${SCREEN_SCALE} sample)`,
        () => inPage(`const at = {}; ${team} at.request = await timed(() => get(${JSON.stringify(list.page)})); return at;`),
        () => inPage(`return open(${JSON.stringify(list.route)}, ${marks})`),
        ["api_request of the page", "screen"],
        (bare, shown) =>
          `${list.name}: the screen mounted at ${fmt(shown.mounted)} ms, its rows were in the DOM at ` +
          `${fmt(shown.rows)} ms and painted at ${fmt(shown.painted)} ms; bare, ` +
          (list.staff ? `the staff directory it loads first took ${fmt(bare.team)} ms and ` : "") +
          `the page ${fmt(bare.request)} ms (medians)`,
      );
    }
    const choose = `const s = document.querySelector(${JSON.stringify(FILTER.select)});
      s.value = ${JSON.stringify(FILTER.value)}; s.dispatchEvent(new Event("change", { bubbles: true }));`;
    await screenFigure(
      `object list: filter changed → rows painted (×${SCREEN_SCALE} sample)`,
      () => inPage(`return { request: await timed(() => get(${JSON.stringify(FILTER.page)})) }`),
      () => inPage(`await open("#/objects", { rows }); return timeTo(() => { ${choose} }, { rows })`),
      ["api_request of the filtered page", "screen"],
      (_, shown) => `object list filter: the new rows were in the DOM at ${fmt(shown.rows)} ms, painted at ${fmt(shown.painted)} ms`,
    );
    // The first object of the list with photos and comments, so that every card has content.
    const id = await inPage(`
      for (const { id } of (await get(${JSON.stringify(LISTS[0].page)})).items) {
        const media = await Promise.all(["photos", "comments"].map((part) => get("/api/v1/objects/" + id + "/" + part)));
        if (media.every((list) => list.length > 0)) return id;
      }
      throw "no object on the first page has photos and comments";`);
    const object = `/api/v1/objects/${id}`;
    // The editor's own order: staff, the object, its characteristics, photos and publication
    // together, comments, the PDF contact choice.
    const editorRequests = `async () => {
      await get("/api/v1/team");
      await get("${object}");
      await get("${object}/attributes");
      await Promise.all([get("${object}/photos"), get("${object}/publication")]);
      await get("${object}/comments");
      await get("/api/v1/objects/pdf-contact");
    }`;
    const everything = `() => () => [...document.querySelectorAll("main button")].some((b) => b.textContent === "Удалить объект")`;
    await screenFigure(
      `object editor: route entered → all sections shown (×${SCREEN_SCALE} sample)`,
      () => inPage(`return { request: await timed(${editorRequests}) }`),
      () => inPage(`return open("#/objects/${id}", { mounted: () => fresh("main .content"), shown: ${everything} })`),
      ["its 7 api_requests in its order", "screen"],
      (bare, shown) =>
        `object editor (#${id}): mounted at ${fmt(shown.mounted)} ms, every section in the DOM at ` +
        `${fmt(shown.shown)} ms, painted at ${fmt(shown.painted)} ms; its requests alone ${fmt(bare.request)} ms (medians)`,
    );
  } finally {
    await client.close();
  }
}

// In the page: every route in turn, each shown until its screen is drawn (a title bar that was not
// there before and no spinner left in the main area), as a user moving through the sidebar would.
const SOAK_ROUND = `async (routes) => {
  const frames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
  for (const route of routes) {
    if (location.hash === "#/" + route) continue;
    const before = document.querySelector("main .topbar");
    location.hash = "#/" + route;
    const start = performance.now();
    for (;;) {
      await new Promise((done) => setTimeout(done, 10));
      const bar = document.querySelector("main .topbar");
      if (bar && bar !== before && !document.querySelector("main .spinner")) break;
      if (performance.now() - start > 30000) throw "the route " + route + " was not drawn in 30 s";
    }
    await frames();
  }
}`;

// Least-squares slope of ys over xs.
function slope(xs, ys) {
  const mean = (list) => list.reduce((s, v) => s + v, 0) / list.length;
  const mx = mean(xs);
  const my = mean(ys);
  const num = xs.reduce((s, x, i) => s + (x - mx) * (ys[i] - my), 0);
  const den = xs.reduce((s, x) => s + (x - mx) ** 2, 0);
  return num / den;
}

// A client left open: every route of the route table, in turn, SOAK_ROUNDS times; after the
// warm-up, the resident memory (RSS) of the web process and of the whole client (the host and its
// web and network processes summed) after each round. RSS, not PSS: on a shared machine the PSS of
// a WebKit process moves with whatever other WebKit programs map the same libraries. The first
// figures are the growth per screen change: the slope of a straight line through those readings.
// A dead screen stays in the page's heap (with the elements it held) until the engine's next full
// collection, which under this steady driving comes only every few thousand changes: the readings
// rise in a saw and the slope depends on where the run stops. So the client runs with the engine's
// collection log, and the last figures are taken right after each full collection: the page's
// live heap, and the web process's memory at the end of that round; what grows there is kept.
// SOAK_IDLE_MS set: the user's hand moves the pointer over the window while a round changes
// screens, then leaves it for that long and a little more, so that the host may recycle its web
// process (with that idle time instead of its minutes; SOAK_GROWTH_MIB sets its threshold too).
const SOAK_IDLE_MS = process.env.SOAK_IDLE_MS === undefined ? undefined : Number(process.env.SOAK_IDLE_MS);
// How far the web process may rise above its level after the warm-up, however long it runs.
const SOAK_HEADROOM_MIB = 32;

// Real pointer motion over the point [x, y] of the screen every 200 ms until the returned
// function is called.
function handOnTheMouse([x, y]) {
  let moving = true;
  const loop = (async () => {
    for (let nudge = 0; moving; nudge = 1 - nudge) {
      await run("xdotool", ["mousemove", String(x + nudge), String(y)]).catch(() => {});
      await sleep(200);
    }
  })();
  return () => {
    moving = false;
    return loop;
  };
}

async function soakFigure(server) {
  const recycling =
    SOAK_IDLE_MS === undefined
      ? {}
      : {
          TVRL_RECYCLE_IDLE_MS: String(SOAK_IDLE_MS),
          ...(process.env.SOAK_GROWTH_MIB ? { TVRL_RECYCLE_GROWTH_MIB: process.env.SOAK_GROWTH_MIB } : {}),
        };
  const client = await signedInClient(server.url, { JSC_logGC: "1", ...recycling });
  try {
    await client.openApplication();
    const first = async (section) => (await server.ask(`/api/v1/${section}?page=1&pageSize=1`)).body.items[0].id;
    const routes = [];
    for (const route of await routeTable()) {
      routes.push(route.includes(":id") ? route.replace(":id", String(await first(route.split("/")[0]))) : route);
    }
    let processes = client.processes();
    const webOf = (list) => list.find((p) => p.name.startsWith("WebKitWebProces"));
    let web = webOf(processes);
    if (!web) throw new Error("the client's web process was not found");
    let recycled = 0;
    const { x, y, width, height } = await client.windowRect();
    const middle = [Math.round(x + width / 2), Math.round(y + height / 2)];
    const rounds = [];
    const webMiB = [];
    const clientMiB = [];
    // One entry per round in which the page's engine finished a full collection.
    const collected = { rounds: [], webMiB: [], heapMiB: [] };
    let fullSoFar = pageFullCollections(client.log()).length;
    const lines = ["round\tweb process MiB\twhole client MiB\tpage heap after a full collection in this round, MiB\tweb process id"];
    const started = Date.now();
    for (let round = 1; round <= SOAK_ROUNDS; round++) {
      const letGo = SOAK_IDLE_MS === undefined ? () => {} : handOnTheMouse(middle);
      await client.time(`await (${SOAK_ROUND})(${JSON.stringify(routes)}); return 0;`).finally(letGo);
      if (SOAK_IDLE_MS !== undefined) {
        // The idle time, the host's next look (at most half of it later) and the reload.
        await sleep(SOAK_IDLE_MS * 1.5 + 1500);
        processes = client.processes();
        const now = webOf(processes);
        if (now && now.pid !== web.pid) {
          recycled++;
          web = now;
          await client.reattach();
          processes = client.processes();
        }
      }
      const webNow = rssKiB(web.pid) / 1024;
      const clientNow = processes.reduce((sum, p) => sum + rssKiB(p.pid), 0) / 1024;
      const full = pageFullCollections(client.log());
      const heapNow = full.length > fullSoFar ? full.at(-1).afterKiB / 1024 : undefined;
      fullSoFar = full.length;
      lines.push(`${round}\t${fmt(webNow)}\t${fmt(clientNow)}\t${heapNow === undefined ? "" : fmt(heapNow)}\t${web.pid}`);
      if (round % 10 === 0) console.log(`soak: round ${round}/${SOAK_ROUNDS}, web process ${fmt(webNow)} MiB, client ${fmt(clientNow)} MiB`);
      if (round <= SOAK_WARMUP) continue;
      rounds.push(round);
      webMiB.push(webNow);
      clientMiB.push(clientNow);
      if (heapNow !== undefined) {
        collected.rounds.push(round);
        collected.webMiB.push(webNow);
        collected.heapMiB.push(heapNow);
      }
    }
    writeFileSync(join(BUILD, "soak-series.tsv"), `${lines.join("\n")}\n`);
    if (SOAK_IDLE_MS !== undefined) {
      const highest = Math.max(...webMiB);
      report({
        figure: `soak with ${SOAK_IDLE_MS} ms idle after each round: the web process's highest RSS after the warm-up`,
        baseline: `after the warm-up: ${fmt(webMiB[0])} MiB`,
        measured: `highest ${fmt(highest)} MiB over ${webMiB.length * routes.length} changes, ${recycled} recycles`,
        ratio: `+${fmt(highest - webMiB[0])} MiB`,
        goal: `≤ +${SOAK_HEADROOM_MIB} MiB`,
        met: highest - webMiB[0] <= SOAK_HEADROOM_MIB,
      });
    }
    const changes = routes.length;
    const perChange = (xs, ys) => (slope(xs, ys) * 1024) / changes;
    const measured = SOAK_ROUNDS - SOAK_WARMUP;
    const growth = (figure, xs, ys, from, to) => {
      const kib = perChange(xs, ys);
      report({
        figure,
        baseline: `${from}: ${fmt(ys[0])} MiB`,
        measured: `${to}: ${fmt(ys.at(-1))} MiB`,
        ratio: `${fmt(kib, 2)} KiB per change`,
        goal: "≤ 1 KiB per change",
        met: kib <= 1,
      });
    };
    for (const [what, series] of [
      ["web process", webMiB],
      ["whole client (host, web and network processes)", clientMiB],
    ]) {
      growth(`soak: RSS per screen change after the warm-up, ${what}`, rounds, series, "after the warm-up", `after ${measured * changes} more changes`);
    }
    const spans = `${collected.rounds.length} full collections after the warm-up (rounds ${collected.rounds.join(", ")})`;
    if (collected.rounds.length >= 2) {
      const last = `after the last, ${(collected.rounds.at(-1) - collected.rounds[0]) * changes} changes later`;
      growth("soak: the page's live heap after each full collection", collected.rounds, collected.heapMiB, "after the first", last);
      // Full collections come in bursts; within one, every dead screen is freed round by round,
      // so the slope there is what a change costs once its garbage is gone, apart from what the
      // allocators kept from the top of the saw before the burst. A burst's first round is left
      // out of the memory readings: they are taken at the round's end, before all of the first
      // collection's pages are given back.
      const bursts = [];
      collected.rounds.forEach((round, i) => {
        if (i === 0 || round - collected.rounds[i - 1] > 5) bursts.push([]);
        else bursts.at(-1).push(i);
      });
      const settled = bursts.flat();
      if (settled.length >= 2) {
        growth(
          "soak: web process RSS after each full collection (a burst's first round left out)",
          settled.map((i) => collected.rounds[i]),
          settled.map((i) => collected.webMiB[i]),
          "after the first",
          `after the last, ${(collected.rounds[settled.at(-1)] - collected.rounds[settled[0]]) * changes} changes later`,
        );
      }
      for (const burst of bursts.filter((b) => b.length >= 3)) {
        const xs = burst.map((i) => collected.rounds[i]);
        const ys = burst.map((i) => collected.webMiB[i]);
        notes.push(
          `soak: a burst of full collections, rounds ${xs[0]}–${xs.at(-1)}: web process ${fmt(ys[0])} → ` +
            `${fmt(ys.at(-1))} MiB, ${fmt(perChange(xs, ys), 2)} KiB per change`,
        );
      }
    } else {
      notes.push(`soak: ${spans}: too few for the figures after a full collection; run more rounds (SOAK_ROUNDS)`);
    }
    notes.push(
      `soak: ${routes.length} routes × ${SOAK_ROUNDS} rounds (${SOAK_WARMUP} of warm-up), ` +
        `${fmt((Date.now() - started) / 60000)} min; web process RSS min–max after the warm-up ` +
        `${fmt(Math.min(...webMiB))}–${fmt(Math.max(...webMiB))} MiB, whole client ` +
        `${fmt(Math.min(...clientMiB))}–${fmt(Math.max(...clientMiB))} MiB; ${spans}; ` +
        `every round in ${join(BUILD, "soak-series.tsv")}`,
    );
  } finally {
    await client.close();
  }
}

// The server's own answer times on the same agency (tvrl-demo-bench, its own server and client).
async function serverFigures() {
  const { stdout } = await run(DEMO_BENCH, ["--scale", String(SCREEN_SCALE)], { maxBuffer: 1 << 20 }).catch(
    (failed) => failed, // a missed goal exits 1; the table still says which
  );
  for (const [, path, median, p95, goal] of stdout.matchAll(/^(\/api\/\S+)\s+([\d.]+)\s+([\d.]+)\s+(\S+)$/gm)) {
    if (goal === "—") {
      notes.push(`server: GET ${path} ${median} ms (p95 ${p95} ms), ×${SCREEN_SCALE} sample`);
      continue;
    }
    report({
      figure: `server: GET ${path} (×${SCREEN_SCALE} sample)`,
      baseline: "—",
      measured: `${median} ms (p95 ${p95} ms)`,
      ratio: "—",
      goal: `< ${goal} ms`,
      met: Number(median) < Number(goal),
    });
  }
}

// How the host reads an answer (bench/json_bench.cpp): the library's ordered tree against the
// checked text the host hands on; its whole table goes into the notes.
async function jsonFigures() {
  const { stdout } = await run(JSON_BENCH, [String(Math.min(ROUNDS, 5))], { maxBuffer: 1 << 20 });
  const cells = (name) =>
    stdout
      .split("\n")
      .find((line) => line.startsWith(`| ${name}`))
      ?.split("|")
      .map((cell) => cell.trim());
  const number = (cell, unit) => Number(cell.match(new RegExp(`([\\d.]+) ${unit}`))[1]);
  const figures = [
    ["200,000 keys", "answer of 200,000 keys (2.3 MB): host time to read it", "ms", "< 1000 ms", 1000],
    ["16 MiB", "answer of 16 MiB of [{},{},…]: heap beyond its text", "MiB", "≤ the text (16 MiB)", 16],
  ];
  for (const [row, figure, unit, goal, limit] of figures) {
    const [, , , library, , passed] = cells(row);
    report({
      figure,
      baseline: `library's ordered tree: ${library}`,
      measured: `checked and passed on: ${passed}`,
      ratio: fmt(number(passed, unit) / number(library, unit), 4),
      goal,
      met: number(passed, unit) <= limit,
    });
  }
  notes.push(`how an answer is read (median time, most heap beyond the text):\n\n${stdout.trim()}\n`);
}

function table() {
  const lines = [
    `| figure | baseline: median (min–max) | client: median (min–max) | ratio | goal | |`,
    `|---|---|---|---|---|---|`,
    ...rows.map((r) => {
      const verdict = r.met === undefined ? "" : r.met ? "met" : "missed";
      return `| ${r.figure} | ${r.baseline} | ${r.measured} | ${r.ratio} | ${r.goal} | ${verdict} |`;
    }),
  ];
  return lines.join("\n");
}

async function main() {
  // Only the programs the chosen figures run.
  const needed = [CLIENT, DEMO];
  if (wanted("startup") || wanted("memory")) needed.push(BARE);
  if (wanted("startup")) needed.push(CURL);
  if (wanted("requests") || wanted("concurrency")) needed.push(CURL);
  if (wanted("screens")) needed.push(DEMO_BENCH);
  if (wanted("json")) needed.push(JSON_BENCH);
  for (const file of needed) {
    if (!existsSync(file)) throw new Error(`${file} is missing: build first (make bench builds everything)`);
  }
  if (!process.env.DISPLAY) throw new Error("no display: run inside scripts/desktop-session (make bench does)");
  const loadBefore = loadAverage();
  console.log(`bench: ${BUILD}, ${ROUNDS} rounds, ${cpus().length} CPUs, load average ${loadBefore}`);
  const server = await startDemoServer();
  const env = { TVRL_API_BASE_URL: server.url };
  try {
    if (wanted("size")) await sizeFigures();
    if (wanted("json")) await jsonFigures();
    if (wanted("startup")) {
      await startupFigure(env);
      await dashboardFigure(server, env);
    }
    if (wanted("memory")) await memoryFigure(server, env);
    if (wanted("requests")) await requestFigure(server);
    if (wanted("soak")) await soakFigure(server);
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
  if (wanted("screens")) {
    await serverFigures();
    const big = await startDemoServer({ flags: ["--scale", String(SCREEN_SCALE)] });
    try {
      await screenFigures(big);
    } finally {
      await big.stop();
    }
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
