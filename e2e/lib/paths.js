import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const ROOT = resolve(fileURLToPath(import.meta.url), "../../..");
// The dev build's executables; TVRL_BINARY points the tests at another build of the client.
export const BINARY = process.env.TVRL_BINARY ?? join(ROOT, "build/dev/desktop/tvrl");
export const DEMO_SERVER = join(ROOT, "build/dev/demo-server/tvrl-demo-server");
export const ARTIFACTS = join(ROOT, "e2e/artifacts");
