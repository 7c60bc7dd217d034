// The harness for end-to-end tests of the TVRL client; tests import from here.
export { launch, storedSession, clearStoredSession } from './app.js'
export { startDemoServer, DEMO_ACCOUNTS } from './demo-server.js'
export { startScriptedServer, ACCOUNT as SCRIPTED_ACCOUNT } from './scripted-server.js'
export { Session, startDriver, WebDriverError } from './webdriver.js'
export { waitFor, freePort } from './util.js'
export { screenKit, useDemoProgram } from './screen.js'
export { ROOT, BINARY, DEMO_SERVER, ARTIFACTS } from './paths.js'
