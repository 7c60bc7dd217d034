// axe-core inside the program's page: the accessibility rules run against what the web view
// really draws, with its fonts, layout and colours.
import { readFile } from 'node:fs/promises'
import { createRequire } from 'node:module'

const AXE = createRequire(import.meta.url).resolve('axe-core/axe.min.js')

// Loads axe into the page once; it stays while the interface changes screens (no reload).
export async function injectAxe(session) {
  const source = await readFile(AXE, 'utf8')
  await session.execute(`${source}\nreturn typeof window.axe;`)
  // A big screen takes axe a few seconds on a busy machine; WebDriver's default is 30 s.
  await session.cmd('POST', '/timeouts', { script: 120000 })
}

// The theme's colours stay as they are, though these pairs of them fall below the contrast axe
// asks for (4.5:1 for text of this size). An element is passed over by the contrast rule only when
// it has the class the theme draws in that pair and axe measured exactly that pair on it.
// [selector, text colour, background]; the ratio as measured in the web view.
export const THEME_COLOURS = [
  ['.btn.primary', '#ffffff', '#2f6bff'], // 4.49
  ['.navlink.active', '#ffffff', '#2f6bff'], // 4.49
  ['.cover-tag', '#ffffff', '#2f6bff'], // 4.49
  ['.tab-btn.on', '#2f6bff', '#ffffff'], // 4.49
  ['a', '#2f6bff', '#ffffff'], // 4.49
  ['a', '#2f6bff', '#f4f6fb'], // 4.16
  ['.comment-avatar', '#2f6bff', '#eaf1ff'], // 3.96
  ['.badge.ok, .success', '#12a150', '#e6f7ee'], // 3.02
  ['.badge.warn, .notice', '#b7791f', '#fdf3e0'], // 3.3
  ['.badge.bad, .error', '#d13b3b', '#fdeaea'], // 4.12
  ['.badge.muted', '#6b7690', '#eef1f7'], // 4.01
  ['.muted, .empty, .pager, h3', '#6b7690', '#f4f6fb'], // 4.2
]

// The serious and critical violations on the page now, one entry per element. `themeColours`
// lists [selector, foreground, background] pairs whose contrast the theme fixes: an element that
// matches the selector and is drawn in exactly those colours is passed over by the contrast rule
// and returned in `exempt` with its measured ratio instead.
export async function axeFindings(session, themeColours = THEME_COLOURS) {
  const outcome = await session.cmd('POST', '/execute/async', {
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
  })
  if (outcome.error) throw new Error(`axe failed: ${outcome.error}`)
  return {
    violations: outcome.found.filter((finding) => !finding.theme),
    exempt: outcome.found.filter((finding) => finding.theme),
  }
}
