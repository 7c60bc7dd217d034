// The demo CRM server with its sample agency, on a free loopback port and a fresh data folder.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { DEMO_SERVER } from "./paths.js";
import { waitFor } from "./util.js";

// docs/demo.md lists the sample accounts; all share this password.
export const DEMO_ACCOUNTS = {
  owner: { email: "owner@tvrl-demo.ru", password: "demo12345" },
  manager: { email: "manager@tvrl-demo.ru", password: "demo12345" },
  viewer: { email: "viewer@tvrl-demo.ru", password: "demo12345" },
  mobile: { email: "mobile@tvrl-demo.ru", password: "demo12345" },
};

export const demoServerBuilt = () => existsSync(DEMO_SERVER);

export async function startDemoServer({ seed = 1, accessTtl } = {}) {
  const dataDir = await mkdtemp(join(tmpdir(), "tvrl-demo-"));
  const args = ["--port", "0", "--data-dir", dataDir, "--seed", String(seed)];
  if (accessTtl !== undefined) args.push("--access-ttl", String(accessTtl));
  const child = spawn(DEMO_SERVER, args, { stdio: ["ignore", "pipe", "pipe"] });
  let output = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  child.stderr.on("data", (chunk) => (output += chunk));
  const port = await waitFor(() => {
    if (child.exitCode !== null) throw new Error(`the demo server exited: ${output}`);
    return output.match(/http:\/\/127\.0\.0\.1:(\d+)/)?.[1];
  }, "the demo server to listen", 120000);
  return {
    url: `http://127.0.0.1:${port}`,
    account: DEMO_ACCOUNTS.owner,
    async stop() {
      if (child.exitCode === null) {
        child.kill("SIGTERM");
        await new Promise((resolve) => child.once("exit", resolve));
      }
      await rm(dataDir, { recursive: true, force: true });
    },
  };
}
