// Embedded Postgres with the platform base and the project's migrations.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { PGlite } from '@electric-sql/pglite';
import { pgcrypto } from '@electric-sql/pglite/contrib/pgcrypto';

const here = path.dirname(fileURLToPath(import.meta.url));
export const platformSqlPath = path.resolve(here, '../sql/000_platform.sql');
export const defaultMigrationsDir = path.resolve(here, '../../supabase/migrations');

// Hosted projects put "extensions" on the search path so pgcrypto works unqualified.
const SEARCH_PATH = 'set search_path to "$user", public, extensions';

export function migrationFiles(dir) {
  if (!dir || !fs.existsSync(dir)) return [];
  return fs
    .readdirSync(dir)
    .filter((f) => f.endsWith('.sql'))
    .sort()
    .map((f) => ({ version: f, file: path.join(dir, f) }));
}

// dataDir undefined → in memory. Applies 000_platform.sql and every migration
// not yet recorded in supabase_migrations.schema_migrations, each in its own
// transaction, in file-name order.
export async function openDatabase(dataDir, { migrationsDir = defaultMigrationsDir, log = () => {} } = {}) {
  if (dataDir) fs.mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  const db = await PGlite.create({ dataDir, extensions: { pgcrypto } });
  try {
    await db.exec(SEARCH_PATH);
    const known = await db.query(
      `select to_regclass('supabase_migrations.schema_migrations') is not null as ready`,
    );
    const applied = new Set();
    if (known.rows[0].ready) {
      const r = await db.query('select version from supabase_migrations.schema_migrations');
      for (const row of r.rows) applied.add(row.version);
    }
    const steps = [{ version: 'platform/000_platform.sql', file: platformSqlPath }, ...migrationFiles(migrationsDir)];
    for (const step of steps) {
      if (applied.has(step.version)) continue;
      const sql = fs.readFileSync(step.file, 'utf8');
      try {
        await db.transaction(async (tx) => {
          await tx.exec(sql);
          await tx.query('insert into supabase_migrations.schema_migrations (version, name) values ($1, $2)', [
            step.version,
            path.basename(step.file),
          ]);
        });
      } catch (err) {
        throw new Error(`migration ${path.basename(step.file)} failed: ${err.message}`, { cause: err });
      }
      await db.exec(SEARCH_PATH);
      log(`applied ${step.version}`);
    }
  } catch (err) {
    await db.close().catch(() => {});
    throw err;
  }
  return db;
}

// Runs fn(tx) in one transaction as the given API role with the given JWT
// claims, the way PostgREST does for each request. role 'postgres' keeps the
// connection's own superuser role (for the server's internal work). readOnly
// makes it a read-only transaction, as PostgREST runs GET calls.
export async function withRole(db, { role = 'anon', claims = null, readOnly = false } = {}, fn) {
  return db.transaction(async (tx) => {
    if (readOnly) await tx.exec('set transaction read only');
    const claimsText = claims ? JSON.stringify(claims) : '';
    await tx.query(`select set_config('request.jwt.claims', $1, true)`, [claimsText]);
    if (role !== 'postgres') {
      if (!['anon', 'authenticated', 'service_role'].includes(role)) throw new Error(`unknown role ${role}`);
      await tx.exec(`set local role ${role}`);
    }
    return fn(tx);
  });
}

// PGlite runs no autovacuum, so the planner's statistics of a table stay as its last ANALYZE left them (none in a
// new folder): it then takes a table of many rows for a few, and a read of one page of them sorts all of it. As a
// hosted project's autovacuum does, a table whose rows changed past autovacuum's own bound (50 rows and a tenth of
// the rows it held when last analyzed) since then is analyzed again. Answers the tables analyzed.
export async function analyzeChangedTables(db) {
  // The counts of changed rows reach the statistics views at most once a second unless asked.
  await db.query('select pg_stat_force_next_flush()');
  const r = await db.query(
    `select format('%I.%I', s.schemaname, s.relname) as name
       from pg_stat_user_tables s join pg_class c on c.oid = s.relid
      where s.n_mod_since_analyze > 50 + 0.1 * greatest(c.reltuples, 0) order by 1`,
  );
  for (const { name } of r.rows) await db.exec(`analyze ${name}`);
  return r.rows.map((row) => row.name);
}
