// The session commands against a real server, the real Secret Service and a restarted program.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { clearStoredSession, launch, storedSession } from "../lib/app.js";

let app;
before(async () => {
  await clearStoredSession();
  app = await launch();
});
after(async () => {
  await app?.close();
  await clearStoredSession();
});

test("login, restart and logout keep the stored session in step", async () => {
  const { email, password } = app.server.account;
  assert.deepEqual(await app.session.invoke("auth_status"), { fulfilled: false });
  assert.equal(await storedSession(), null);

  assert.deepEqual(await app.session.invoke("login", { email, password }), { fulfilled: null });
  assert.deepEqual(await app.session.invoke("auth_status"), { fulfilled: true });
  const stored = JSON.parse(await storedSession());
  assert.deepEqual(Object.keys(stored), ["access", "refresh"]);

  await app.restart();
  assert.deepEqual(await app.session.invoke("auth_status"), { fulfilled: true });
  const team = await app.session.invoke("api_request", { method: "get", path: "/api/v1/team", body: null });
  assert.deepEqual(team, { fulfilled: [{ id: 1, name: "Анна Смирнова" }] });
  assert.equal(app.server.requests.at(-1).headers.authorization, `Bearer ${stored.access}`);

  assert.deepEqual(await app.session.invoke("logout"), { fulfilled: null });
  assert.deepEqual(await app.session.invoke("auth_status"), { fulfilled: false });
  assert.equal(await storedSession(), null);
});

test("failures reject with one plain string", async () => {
  const cases = [
    [["login", { email: "agent@tvrl.test", password: "неверный" }], "Неверный email или пароль"],
    [["api_request", { method: "GET", path: "/api/v1/team", body: null }], "не авторизован"],
    [["login", { email: "agent@tvrl.test" }], "неверные аргументы «login»: нет аргумента «password»"],
    [["plugin:fs|read_file", { path: "/etc/passwd" }], "команда «plugin:fs|read_file» недоступна"],
    [["plugin:opener|open_url", { url: "file:///etc/passwd" }],
      "открытие адреса запрещено: допускаются только ссылки http, https, mailto и tel"],
  ];
  for (const [[command, args], text] of cases) {
    const outcome = await app.session.invoke(command, args);
    assert.deepEqual(outcome, { rejected: text, type: "string", isError: false }, command);
  }
});
