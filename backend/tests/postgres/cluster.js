// A PostgreSQL server from the machine's packages, in a temp folder on a free 127.0.0.1 port, with the
// role layout of a hosted project; and databases for the SQL suites cloned from one where the platform
// base and every migration were applied the way `supabase db push` applies them (as postgres).
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { spawn, spawnSync } from 'node:child_process';
import { randomUUID } from 'node:crypto';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import { migrationFiles, platformSqlPath, defaultMigrationsDir } from '../../local/src/db.js';

const require = createRequire(new URL('../../local/package.json', import.meta.url));
const pg = require('pg');

const here = path.dirname(fileURLToPath(import.meta.url));
export const ADMIN = 'supabase_admin';
export const TEMPLATE = 'vorla_template';

// Read as PGlite reads them, so that a suite sees the same values on both.
const types = {
  getTypeParser(oid, format) {
    if (oid === 20) return (v) => Number(v); // int8
    if (oid === 1016) return (v) => pg.types.getTypeParser(1016)(v).map(Number); // int8[]
    if (oid === 1082 || oid === 1114) return (v) => new Date(oid === 1082 ? v : `${v.replace(' ', 'T')}Z`);
    return pg.types.getTypeParser(oid, format);
  },
};

function binDir() {
  const root = '/usr/lib/postgresql';
  const versions = fs.existsSync(root) ? fs.readdirSync(root).filter((v) => fs.existsSync(path.join(root, v, 'bin', 'initdb'))) : [];
  if (!versions.length) throw new Error('PostgreSQL server not installed (Debian package postgresql-15)');
  return path.join(root, versions.sort((a, b) => Number(b) - Number(a))[0], 'bin');
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.once('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// initdb and the server refuse to run as root: there they run as the packages' postgres user.
const asRoot = process.getuid?.() === 0;
function command(bin, args) {
  return asRoot ? ['runuser', ['-u', 'postgres', '--', bin, ...args]] : [bin, args];
}

export async function startCluster() {
  const bin = binDir();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'vorla-postgres-'));
  if (asRoot) spawnSync('chown', ['postgres:postgres', dir]);
  const data = path.join(dir, 'data');
  const [initCmd, initArgs] = command(path.join(bin, 'initdb'), [
    '-D', data, '-U', ADMIN, '--auth=trust', '-E', 'UTF8', '--locale=C.UTF-8', '--no-sync',
  ]);
  const init = spawnSync(initCmd, initArgs, { encoding: 'utf8' });
  if (init.status !== 0) throw new Error(`initdb failed: ${init.stderr || init.stdout}`);

  // A port found free may be taken before the server binds it: then another one.
  for (let launch = 0; ; launch++) {
    const port = await freePort();
    const [cmd, args] = command(path.join(bin, 'postgres'), [
      '-D', data, '-p', String(port), '-k', dir, '-c', 'listen_addresses=127.0.0.1',
      '-c', 'fsync=off', '-c', 'synchronous_commit=off', '-c', 'full_page_writes=off', '-c', 'max_connections=200',
    ]);
    const server = spawn(cmd, args, { stdio: ['ignore', 'ignore', 'pipe'] });
    let log = '';
    server.stderr.on('data', (chunk) => {
      log = (log + chunk).slice(-20000);
    });
    const exited = new Promise((resolve) => server.once('exit', resolve));
    const running = () => server.exitCode === null && server.signalCode === null;
    const stop = async () => {
      const [stopCmd, stopArgs] = command(path.join(bin, 'pg_ctl'), ['-D', data, 'stop', '-m', 'immediate']);
      spawnSync(stopCmd, stopArgs, { stdio: 'ignore' });
      if (running()) server.kill('SIGTERM');
      await exited;
    };
    const connection = { host: '127.0.0.1', port };
    // Ready when it takes a connection; a slow machine may take long, a failed start ends the process.
    for (let attempt = 0; running() && attempt < 3000; attempt++) {
      const client = new pg.Client({ ...connection, user: ADMIN, database: 'postgres' });
      try {
        await client.connect();
        await client.end();
        return {
          connection,
          async stop() {
            await stop();
            fs.rmSync(dir, { recursive: true, force: true });
          },
        };
      } catch {
        await new Promise((r) => setTimeout(r, 100));
      }
    }
    await stop();
    if (!/could not bind|already in use/i.test(log) || launch >= 4) {
      fs.rmSync(dir, { recursive: true, force: true });
      throw new Error(`PostgreSQL did not start:\n${log}`);
    }
  }
}

async function withClient(config, fn) {
  const client = new pg.Client({ types, ...config });
  await client.connect();
  try {
    return await fn(client);
  } finally {
    await client.end();
  }
}

// A database with the platform base made by the superuser and every migration applied by postgres, each in
// its own transaction. Throws with the file's name when one does not apply. policyGrant false leaves out
// the hosted project's grant of storage and auth policies to postgres; storageOwner makes postgres a member
// of storage.objects' owner for the push, as the README tells a self-hosted operator. firstPushUntil (a
// migration's version) pushes twice: up to that version with the owner's role, then the rest without it, as
// an operator who granted it for the first push only.
async function buildDatabase(connection, name, { migrationsDir = defaultMigrationsDir, policyGrant = true, storageOwner = false, firstPushUntil = null } = {}) {
  if (firstPushUntil) {
    await buildDatabaseUntil(connection, name, { migrationsDir, policyGrant, storageOwner: true, until: firstPushUntil });
    await applyMigrations({ ...connection, user: 'postgres', database: name }, migrationsDir,
      (version) => version > firstPushUntil);
    return;
  }
  return buildDatabaseUntil(connection, name, { migrationsDir, policyGrant, storageOwner });
}

async function buildDatabaseUntil(connection, name, { migrationsDir, policyGrant, storageOwner, until = null }) {
  const admin = { ...connection, user: ADMIN };
  await withClient({ ...admin, database: 'postgres' }, (c) => c.query(`create database ${name} owner postgres`));
  await withClient({ ...admin, database: name }, async (c) => {
    await c.query(fs.readFileSync(platformSqlPath, 'utf8'));
    await c.query(fs.readFileSync(path.join(here, 'hosted_platform.sql'), 'utf8'));
    if (!policyGrant) await c.query('drop event trigger hosted_policy_grant_begin; drop event trigger hosted_policy_grant_end');
    if (storageOwner) await c.query('grant supabase_storage_admin to postgres');
  });
  try {
    await applyMigrations({ ...connection, user: 'postgres', database: name }, migrationsDir,
      (version) => until === null || version <= until);
  } finally {
    if (storageOwner) {
      await withClient({ ...admin, database: name }, (c) => c.query('revoke supabase_storage_admin from postgres'));
    }
  }
}

async function applyMigrations(config, migrationsDir, wanted = () => true) {
  await withClient(config, async (c) => {
    for (const step of migrationFiles(migrationsDir)) {
      if (!wanted(step.version.split('_')[0])) continue;
      try {
        await c.query('begin');
        await c.query(fs.readFileSync(step.file, 'utf8'));
        await c.query('insert into supabase_migrations.schema_migrations (version, name) values ($1, $2)', [
          step.version.split('_')[0], step.version,
        ]);
        await c.query('commit');
      } catch (err) {
        await c.query('rollback').catch(() => {});
        throw new Error(`migration ${step.version} failed: ${err.message}${err.hint ? ` (${err.hint})` : ''}`, { cause: err });
      }
    }
  });
}

const dropDatabase = (connection, name) =>
  withClient({ ...connection, user: ADMIN, database: 'postgres' }, (c) => c.query(`drop database if exists ${name} with (force)`));

const databaseName = () => `vorla_${randomUUID().replace(/-/g, '').slice(0, 16)}`;

// The hosted roles, then the template the suites' databases are cloned from.
export async function prepareTemplate(connection, options = {}) {
  await withClient({ ...connection, user: ADMIN, database: 'postgres' }, (c) =>
    c.query(fs.readFileSync(path.join(here, 'hosted_roles.sql'), 'utf8')));
  await buildDatabase(connection, TEMPLATE, options);
}

// Applies every migration to a new database without the hosted grant of storage policies to postgres,
// and drops it.
export async function applyMigrationsWithoutPolicyGrant(connection, { storageOwner = false, firstPushUntil = null } = {}) {
  const name = databaseName();
  try {
    await buildDatabase(connection, name, { policyGrant: false, storageOwner, firstPushUntil });
  } finally {
    await dropDatabase(connection, name);
  }
}

// The same surface the suites use of PGlite: query, exec, transaction and close.
function wrap(runner) {
  return {
    query: async (text, params) => runner.query(text, params),
    exec: async (text) => {
      await runner.query(text);
    },
  };
}

// A new database cloned from the template, connected as postgres.
export async function openClonedDatabase(connection) {
  const name = databaseName();
  const admin = { ...connection, user: ADMIN, database: 'postgres' };
  await withClient(admin, (c) => c.query(`create database ${name} template ${TEMPLATE} owner postgres`));
  const pool = new pg.Pool({ ...connection, user: 'postgres', database: name, types, max: 4 });
  pool.on('error', () => {});
  return {
    name,
    ...wrap(pool),
    async transaction(fn) {
      const client = await pool.connect();
      try {
        await client.query('begin');
        const result = await fn(wrap(client));
        await client.query('commit');
        return result;
      } catch (err) {
        await client.query('rollback').catch(() => {});
        throw err;
      } finally {
        client.release();
      }
    },
    async close() {
      await pool.end();
      await dropDatabase(connection, name).catch(() => {});
    },
  };
}

export function connectionFromEnv() {
  const text = process.env.VORLA_TEST_POSTGRES;
  return text ? JSON.parse(text) : null;
}
