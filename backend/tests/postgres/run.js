// The SQL suites on a real PostgreSQL server with the hosted role layout: starts the server, applies every
// migration as postgres, runs the suites against databases cloned from the result and stops the server.
//   node backend/tests/postgres/run.js [suite files...]   (default: every sql_*.test.js and functions_*.test.js)
import fs from 'node:fs';
import path from 'node:path';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { startCluster, prepareTemplate } from './cluster.js';

const testsDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const suites = process.argv.slice(2);
const files = suites.length
  ? suites
  : fs.readdirSync(testsDir).filter((f) => /^(sql|functions)_.*\.test\.js$/.test(f)).sort().map((f) => path.join(testsDir, f));

const cluster = await startCluster();
let code = 1;
try {
  await prepareTemplate(cluster.connection);
  console.log('every migration applied as postgres on PostgreSQL with the hosted roles');
  const child = spawn(process.execPath, ['--test', ...files], {
    stdio: 'inherit',
    env: { ...process.env, VORLA_TEST_POSTGRES: JSON.stringify(cluster.connection) },
  });
  code = await new Promise((resolve) => child.once('exit', (c, signal) => resolve(c ?? (signal ? 1 : 0))));
} catch (err) {
  console.error(err.message);
} finally {
  await cluster.stop();
}
process.exit(code);
