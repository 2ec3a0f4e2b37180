// Helpers for node:test suites: a database or a whole server in a temp folder.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { openDatabase as openDb, withRole } from './db.js';

export { withRole };

export function tempDir(prefix = 'vorla-local-') {
  return fs.mkdtempSync(path.join(os.tmpdir(), prefix));
}

// A PGlite with 000_platform.sql and all migrations applied. dir undefined →
// in memory. Options as openDatabase in db.js (migrationsDir).
export async function openDatabase(dir, options = {}) {
  return openDb(dir, options);
}

// Starts the HTTP server on a free 127.0.0.1 port. Returns
// { url, anonKey, serviceKey, dataDir, server, stop() }.
export async function startTestServer({ dataDir, emailConfirmation = false, ...options } = {}) {
  const { startServer } = await import('./server.js');
  const ownDir = !dataDir;
  const dir = dataDir ?? tempDir();
  const server = await startServer({ dataDir: dir, port: 0, emailConfirmation, quiet: true, ...options });
  return {
    url: server.url,
    anonKey: server.anonKey,
    serviceKey: server.serviceKey,
    dataDir: dir,
    server,
    async stop() {
      await server.stop();
      if (ownDir) fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}
