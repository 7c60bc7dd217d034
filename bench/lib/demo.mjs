// The demo CRM server on a free loopback port with a fresh data folder, for the benchmarks.
import { spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";

export async function startDemoServer(binary) {
  const dataDir = await mkdtemp(join(tmpdir(), "tvrl-bench-demo-"));
  const child = spawn(binary, ["--port", "0", "--data-dir", dataDir], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const url = await new Promise((resolve, reject) => {
    let text = "";
    child.once("exit", (code) => reject(new Error(`the demo server exited (${code}): ${text}`)));
    child.stdout.on("data", (chunk) => {
      text += chunk;
      const match = /http:\/\/127\.0\.0\.1:(\d+)/.exec(text);
      if (match) resolve(match[0]);
    });
  });
  child.removeAllListeners("exit");
  return {
    url,
    async login(email = "owner@tvrl-demo.ru") {
      const response = await fetch(`${url}/api/v1/auth/login`, {
        method: "POST",
        headers: { "content-type": "application/json" },
        body: JSON.stringify({ email, password: "demo12345", deviceId: "bench" }),
      });
      if (!response.ok) throw new Error(`login failed: ${response.status}`);
      return response.json();
    },
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once("exit", resolve));
        child.kill("SIGTERM");
        await exited;
      }
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}
