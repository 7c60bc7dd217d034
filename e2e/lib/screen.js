// Probes and actions on the program's page that the screen tests share. `getApp` returns the
// launched program (tests launch it in before()).
import { waitFor } from "./util.js";

export function screenKit(getApp) {
  const page = (script, ...args) => getApp().session.execute(script, ...args);
  // Waits until the expression is truthy and returns its value.
  const until = (script, what) => waitFor(() => page(`return (${script}) || undefined`), what);
  // Clicks the enabled button whose text is `label`, within `scope` (an expression) or the page.
  const clickButton = (label, scope = "document") =>
    until(
      `(() => { const b = [...${scope}.querySelectorAll("button")].find((b) => b.textContent.trim() === ${JSON.stringify(label)} && !b.disabled); b?.click(); return !!b })()`,
      `the button "${label}"`,
    );
  const open = async (route, title) => {
    await page(`location.hash = "#/${route}"`);
    await until(`document.querySelector(".topbar h1")?.textContent === ${JSON.stringify(title)}`, title);
  };
  // Signs out when signed in, then sends the login form; `signIn` also waits for the application.
  async function submitLogin(account) {
    const { session } = getApp();
    if (await page(`return !!document.querySelector(".sidebar")`)) {
      await session.clickOn(".sidebar-foot .navlink:last-child");
    }
    await session.type("#email", account.email);
    await session.type("#pwd", account.password);
    await session.clickOn(".login-submit");
  }
  async function signIn(account) {
    await submitLogin(account);
    await until(`document.querySelector(".sidebar")`, "the application");
  }
  return { page, until, clickButton, open, submitLogin, signIn };
}
