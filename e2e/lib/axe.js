// axe-core inside the program's page: the accessibility rules run against what the web view
// really draws, with its fonts, layout and colours.
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";

const AXE = createRequire(import.meta.url).resolve("axe-core/axe.min.js");

// Loads axe into the page once; it stays while the interface changes screens (no reload).
export async function injectAxe(session) {
  const source = await readFile(AXE, "utf8");
  await session.execute(`${source}\nreturn typeof window.axe;`);
  // A big screen takes axe a few seconds on a busy machine; WebDriver's default is 30 s.
  await session.cmd("POST", "/timeouts", { script: 120000 });
}

// The serious and critical violations on the page now, one entry per element. `themeColours`
// lists [selector, foreground, background] pairs whose contrast the theme fixes: an element that
// matches the selector and is drawn in exactly those colours is passed over by the contrast rule
// and returned in `exempt` with its measured ratio instead.
export async function axeFindings(session, themeColours = []) {
  const outcome = await session.cmd("POST", "/execute/async", {
    script: `const [themeColours, done] = arguments;
      axe.run(document, { resultTypes: ["violations"] }).then((result) => {
        const found = [];
        for (const rule of result.violations) {
          if (rule.impact !== "serious" && rule.impact !== "critical") continue;
          for (const node of rule.nodes) {
            const element = node.target.length === 1 ? document.querySelector(node.target[0]) : null;
            const colours = rule.id === "color-contrast" ? node.any[0]?.data : undefined;
            const theme = colours && element && themeColours.find(([selector, fg, bg]) =>
              element.matches(selector) && colours.fgColor === fg && colours.bgColor === bg);
            found.push({
              rule: rule.id, impact: node.impact ?? rule.impact, help: rule.help,
              target: node.target.join(" "), html: node.html.slice(0, 160),
              ...(colours ? { fg: colours.fgColor, bg: colours.bgColor, ratio: colours.contrastRatio } : {}),
              ...(theme ? { theme: theme[0] } : {}),
            });
          }
        }
        done({ found });
      }, (error) => done({ error: String(error && error.stack || error) }));`,
    args: [themeColours],
  });
  if (outcome.error) throw new Error(`axe failed: ${outcome.error}`);
  return {
    violations: outcome.found.filter((finding) => !finding.theme),
    exempt: outcome.found.filter((finding) => finding.theme),
  };
}
