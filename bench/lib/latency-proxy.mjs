// A TCP relay on loopback that holds every chunk for `delayMs` in each direction, so that a
// request pays a network round trip as it would to a real server; loopback alone makes every
// request pure CPU work.
import { createServer, connect } from "node:net";

export async function startLatencyProxy(target, delayMs) {
  const { hostname, port } = new URL(target);
  const sockets = new Set();
  // The server checks the Host header, so requests name the server's address, not the relay's.
  let ownHost = null;
  const toServer = (chunk) =>
    Buffer.from(chunk.toString("latin1").replace(ownHost, `Host: ${hostname}:${port}\r\n`), "latin1");
  const relay = (from, to, rewrite = (chunk) => chunk) => {
    from.on("data", (chunk) => setTimeout(() => to.write(rewrite(chunk)), delayMs));
    from.on("end", () => setTimeout(() => to.end(), delayMs));
    from.on("error", () => to.destroy());
  };
  const server = createServer((client) => {
    client.setNoDelay(true);
    const upstream = connect({ host: hostname, port: Number(port), noDelay: true });
    for (const s of [client, upstream]) {
      sockets.add(s);
      s.on("close", () => sockets.delete(s));
    }
    relay(client, upstream, toServer);
    relay(upstream, client);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  ownHost = new RegExp(`^host: 127\\.0\\.0\\.1:${server.address().port}\r\n`, "gim");
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    async stop() {
      for (const s of sockets) s.destroy();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
