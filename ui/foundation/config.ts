// Build settings of the interface, handed over by the native build (CMake) as Vite variables.

/** The CRM web application's base address (TVRL_WEB_APP_URL); the demo server's when unset. */
export const WEB_APP_URL: string = import.meta.env.VITE_WEB_APP_URL || 'http://127.0.0.1:8787'
