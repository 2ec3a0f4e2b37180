// The database linter's rules over what the migrations made: every table the API reaches has row-level
// security, every function a fixed search path, every foreign key an index, and no role has two permissive
// policies for one action on one table. On PGlite and, under backend/tests/postgres/run.js, on PostgreSQL
// with the hosted roles.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { openDatabase } from './sql_fixture.js';
import { connectionFromEnv, applyMigrationsWithoutPolicyGrant } from './postgres/cluster.js';

// The schemas the migrations write to; the platform's own (auth, storage, extensions...) are not theirs.
const OWN_SCHEMAS = `n.nspname not in ('pg_catalog', 'information_schema', 'pg_toast', 'auth', 'storage', 'extensions',
  'supabase_migrations', 'hosted_platform')`;
const API_SCHEMAS = `n.nspname = 'public'`;

export const LINTS = {
  'tables without row-level security': `
    select format('%I.%I', n.nspname, c.relname) as name
    from pg_class c join pg_namespace n on n.oid = c.relnamespace
    where c.relkind in ('r', 'p') and ${API_SCHEMAS} and not c.relrowsecurity`,
  'functions without a fixed search path': `
    select p.oid::regprocedure::text as name
    from pg_proc p join pg_namespace n on n.oid = p.pronamespace
    where ${OWN_SCHEMAS} and n.nspname not like 'pg_temp%'
      and not exists (select 1 from pg_depend d where d.objid = p.oid and d.deptype = 'e')
      and not exists (select 1 from unnest(coalesce(p.proconfig, '{}')) s where s like 'search_path=%')`,
  'foreign keys without an index': `
    select format('%s(%s)', c.conrelid::regclass,
                  (select string_agg(a.attname, ', ' order by k.i) from unnest(c.conkey) with ordinality k(att, i)
                   join pg_attribute a on a.attrelid = c.conrelid and a.attnum = k.att)) as name
    from pg_constraint c join pg_namespace n on n.oid = c.connamespace
    where c.contype = 'f' and ${OWN_SCHEMAS}
      and not exists (
        select 1 from pg_index i
        where i.indrelid = c.conrelid
          and (select array_agg(x order by x) from unnest((i.indkey::int2[])[0:cardinality(c.conkey) - 1]) x)
            = (select array_agg(x order by x) from unnest(c.conkey) x))`,
  'roles with two permissive policies for one action': `
    select format('%I.%I %s for %s: %s', p.schemaname, p.tablename, a.action, r.role,
                  string_agg(p.policyname, ', ' order by p.policyname)) as name
    from pg_policies p
    cross join lateral unnest(p.roles) r(role)
    cross join lateral unnest(case p.cmd when 'ALL' then array['SELECT', 'INSERT', 'UPDATE', 'DELETE'] else array[p.cmd] end) a(action)
    join pg_namespace n on n.nspname = p.schemaname
    where p.permissive = 'PERMISSIVE' and (${OWN_SCHEMAS} or p.schemaname = 'storage')
    group by p.schemaname, p.tablename, a.action, r.role
    having count(*) > 1`,
};

let db;
before(async () => {
  db = await openDatabase(undefined);
});
after(async () => db?.close());

test('lint: the migrations leave nothing for the database linter', async () => {
  const found = {};
  for (const [rule, sql] of Object.entries(LINTS)) found[rule] = (await db.query(sql)).rows.map((r) => r.name).sort();
  assert.deepEqual(found, Object.fromEntries(Object.keys(LINTS).map((rule) => [rule, []])));
});

test('lint: each rule finds what it is for', async () => {
  // A table, a function and a key made the wrong way, in a transaction that is rolled back.
  const broken = [
    ['tables without row-level security', 'create table public.lint_open (id int primary key)', 'public.lint_open'],
    ['functions without a fixed search path', 'create function private.lint_loose() returns int language sql return 1',
      'private.lint_loose()'],
    ['foreign keys without an index',
      'create table private.lint_child (id int primary key, business_id text references public.businesses (id))',
      'private.lint_child(business_id)'],
    ['roles with two permissive policies for one action',
      `create policy lint_twice on public.salon_snapshots for all to authenticated using (false)`,
      'public.salon_snapshots SELECT for authenticated: lint_twice, salon_snapshots_owner'],
  ];
  const fault = new Error('rolled back');
  for (const [rule, statement, name] of broken) {
    await assert.rejects(db.transaction(async (tx) => {
      await tx.exec(statement);
      const found = (await tx.query(LINTS[rule])).rows.map((r) => r.name);
      assert.ok(found.includes(name), `${rule}: ${JSON.stringify(found)}`);
      throw fault;
    }), fault);
  }
});

const onPostgres = connectionFromEnv();

test('hosted layout: postgres is no superuser and owns neither auth nor storage', { skip: !onPostgres && 'PGlite' }, async () => {
  const { rows } = await db.query(`
    select current_user as me, (select rolsuper from pg_roles where rolname = current_user) as super,
           (select tableowner from pg_tables where schemaname = 'storage' and tablename = 'objects') as storage_owner,
           (select tableowner from pg_tables where schemaname = 'auth' and tablename = 'users') as auth_owner,
           pg_has_role('postgres', 'supabase_storage_admin', 'member') as storage_member`);
  assert.deepEqual(rows[0], { me: 'postgres', super: false, storage_owner: 'supabase_storage_admin',
    auth_owner: 'supabase_auth_admin', storage_member: false });
});

test('hosted layout: the auth service\'s role runs the access token hook, the API roles do not', { skip: !onPostgres && 'PGlite' }, async () => {
  const hook = 'private.custom_access_token_hook(jsonb)';
  const { rows } = await db.query(`
    select has_schema_privilege('supabase_auth_admin', 'private', 'usage') as schema,
           has_function_privilege('supabase_auth_admin', $1, 'execute') as auth,
           has_function_privilege('authenticated', $1, 'execute') as authenticated,
           has_function_privilege('anon', $1, 'execute') as anon`, [hook]);
  assert.deepEqual(rows[0], { schema: true, auth: true, authenticated: false, anon: false });
});

test('hosted layout: without the policy grant the storage migration says what to do, and that does it', { skip: !onPostgres && 'PGlite' }, async () => {
  await assert.rejects(applyMigrationsWithoutPolicyGrant(onPostgres), (err) => {
    assert.match(err.message, /20250601000200_announcements_deletion_storage\.sql failed: The attachment policies on storage\.objects could not be created: must be owner of table objects/);
    assert.match(err.message, /supabase db push with the project.s own postgres connection/);
    assert.match(err.message, /grant supabase_storage_admin to postgres/);
    return true;
  });
  await applyMigrationsWithoutPolicyGrant(onPostgres, { storageOwner: true });
});

test('hosted layout: a later push without the storage grant says what to do where it changes the attachment policies', { skip: !onPostgres && 'PGlite' }, async () => {
  await assert.rejects(applyMigrationsWithoutPolicyGrant(onPostgres, { firstPushUntil: '20250601000700' }), (err) => {
    assert.match(err.message, /20250601000800_read_scope\.sql failed: The attachment policies on storage\.objects could not be changed: must be owner of table objects/);
    assert.match(err.message, /supabase db push with the project.s own postgres connection/);
    assert.match(err.message, /grant supabase_storage_admin to postgres/);
    return true;
  });
});
