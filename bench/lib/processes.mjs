// Starting a host with the readiness descriptor, and the memory of a process tree.
import { spawn } from "node:child_process";
import { readFileSync, readdirSync, existsSync } from "node:fs";
import { setTimeout as sleep } from "node:timers/promises";

// Every descendant of `pid` (the web and network processes of a WebKit host).
export function descendants(pid) {
  const out = [];
  const visit = (parent) => {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${parent}/task`);
    } catch {
      return;
    }
    for (const task of tasks) {
      let children = "";
      try {
        children = readFileSync(`/proc/${parent}/task/${task}/children`, "utf8");
      } catch {
        continue;
      }
      for (const child of children.split(" ").filter(Boolean).map(Number)) {
        out.push(child);
        visit(child);
      }
    }
  };
  visit(pid);
  return out;
}

// Proportional set size in KiB: shared pages are split between the processes that map them, so
// the sum over a tree counts each page once.
export function pssKiB(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    return Number(/^Pss:\s+(\d+) kB/m.exec(rollup)[1]);
  } catch {
    return 0;
  }
}

// Resident set size in KiB, shared pages included.
export function rssKiB(pid) {
  try {
    return Number(/^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))[1]);
  } catch {
    return 0;
  }
}

// The process's name as the kernel keeps it (at most 15 characters: "WebKitWebProces").
export function commandOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}

export function treePss(pid) {
  return [pid, ...descendants(pid)].reduce((sum, p) => sum + pssKiB(p), 0);
}

// Starts `binary` with TVRL_READY_FD=3 and resolves once it has written `mark`; the time is
// counted from just before the exec.
export function startUntil(binary, args, env, mark, limitMs = 60000) {
  const start = process.hrtime.bigint();
  const child = spawn(binary, args, {
    env: { ...process.env, ...env, TVRL_READY_FD: "3" },
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  return new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => fail(`no "${mark}" within ${limitMs} ms`), limitMs);
    const fail = (why) => {
      clearTimeout(timer);
      stop(child).finally(() => reject(new Error(`${binary}: ${why}\n${stderr}`)));
    };
    child.once("exit", (code) => fail(`exited (${code}) before "${mark}"`));
    child.stdio[3].on("data", (chunk) => {
      const now = process.hrtime.bigint();
      text += chunk;
      if (text.split("\n").includes(mark)) {
        clearTimeout(timer);
        child.removeAllListeners("exit");
        resolve({ child, ms: Number(now - start) / 1e6 });
      }
    });
  });
}

// Ends a host and waits until its web processes are gone too, so runs never overlap.
export async function stop(child) {
  const tree = descendants(child.pid);
  if (child.exitCode === null && child.signalCode === null) {
    const exited = new Promise((resolve) => child.once("exit", resolve));
    child.kill("SIGTERM");
    await exited;
  }
  for (let i = 0; i < 100 && tree.some((p) => existsSync(`/proc/${p}`)); i++) await sleep(50);
  for (const p of tree) {
    try {
      process.kill(p, "SIGKILL");
    } catch {
      // already gone
    }
  }
}
