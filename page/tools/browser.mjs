// Starts the machine's own Chromium (never a downloaded one) headless, with a private
// profile, temporary and XDG folders that are removed again when the browser closes.
import { chromium } from 'playwright-core';
import { mkdtempSync, mkdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const chromiumPath = process.env.QUILLOW_CHROMIUM || '/usr/bin/chromium';

// Returns a browser context (one fresh profile); close() also removes the folders.
export async function launchBrowser() {
  const home = mkdtempSync(join(tmpdir(), 'quillow-chromium-'));
  const dirs = {};
  for (const name of ['profile', 'tmp', 'config', 'cache', 'data', 'runtime']) {
    dirs[name] = join(home, name);
    mkdirSync(dirs[name], { mode: 0o700 });
  }
  const env = {
    ...process.env,
    TMPDIR: dirs.tmp,
    XDG_CONFIG_HOME: dirs.config,
    XDG_CACHE_HOME: dirs.cache,
    XDG_DATA_HOME: dirs.data,
    XDG_RUNTIME_DIR: dirs.runtime,
  };
  const context = await chromium.launchPersistentContext(dirs.profile, {
    executablePath: chromiumPath,
    headless: true,
    env,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  const close = context.close.bind(context);
  context.close = async () => {
    try {
      await close();
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  };
  return context;
}
