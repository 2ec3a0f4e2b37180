import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openDatabase, withRole, tempDir } from '../local/src/testing.js';
import { startFixtureServer, api } from './local_fixture.js';

const alice = '11111111-1111-1111-1111-111111111111';
const bob = '22222222-2222-2222-2222-222222222222';

test('platform: roles, claims and row-level security behave as on a hosted project', async () => {
  const migrations = tempDir();
  fs.writeFileSync(
    path.join(migrations, '001_notes.sql'),
    `create table public.notes (id serial primary key, owner uuid not null default auth.uid(), body text);
     alter table public.notes enable row level security;
     create policy own on public.notes for all to authenticated
       using (owner = auth.uid()) with check (owner = auth.uid());`,
  );
  const db = await openDatabase(undefined, { migrationsDir: migrations });
  try {
    const claims = (sub) => ({ sub, role: 'authenticated', email: `${sub.slice(0, 1)}@x.test` });
    await withRole(db, { role: 'authenticated', claims: claims(alice) }, (tx) =>
      tx.query(`insert into public.notes (body) values ('a1'), ('a2')`),
    );
    await withRole(db, { role: 'authenticated', claims: claims(bob) }, (tx) =>
      tx.query(`insert into public.notes (body) values ('b1')`),
    );
    const seen = await withRole(db, { role: 'authenticated', claims: claims(bob) }, (tx) =>
      tx.query(`select body, auth.uid() as uid, auth.role() as role, auth.jwt()->>'email' as email from public.notes`),
    );
    assert.deepEqual(seen.rows, [{ body: 'b1', uid: bob, role: 'authenticated', email: '2@x.test' }]);

    // Writing someone else's row is refused by the policy's check.
    await assert.rejects(
      withRole(db, { role: 'authenticated', claims: claims(bob) }, (tx) =>
        tx.query(`insert into public.notes (owner, body) values ($1, 'forged')`, [alice]),
      ),
      /row-level security/,
    );
    const anon = await withRole(db, { role: 'anon' }, (tx) => tx.query('select * from public.notes'));
    assert.equal(anon.rows.length, 0);
    const service = await withRole(db, { role: 'service_role' }, (tx) => tx.query('select * from public.notes'));
    assert.equal(service.rows.length, 3);

    // The role ends with the transaction.
    assert.equal((await db.query('select current_user as u')).rows[0].u, 'postgres');
    // API roles cannot read auth.users; storage objects are denied until policies exist.
    await assert.rejects(
      withRole(db, { role: 'authenticated', claims: claims(bob) }, (tx) => tx.query('select * from auth.users')),
      /permission denied/,
    );
    // pgcrypto answers qualified and through the hosted search path.
    const pw = await db.query(
      `with h as (select extensions.crypt('s3cret', gen_salt('bf')) as hash)
       select crypt('s3cret', hash) = hash as ok, crypt('wrong', hash) = hash as bad from h`,
    );
    assert.deepEqual(pw.rows[0], { ok: true, bad: false });
  } finally {
    await db.close();
    fs.rmSync(migrations, { recursive: true, force: true });
  }
});

test('platform: migrations are applied once, in name order, and persist', async () => {
  const dir = tempDir();
  const migrations = path.join(dir, 'migrations');
  fs.mkdirSync(migrations);
  fs.writeFileSync(path.join(migrations, '20240102_b.sql'), `insert into public.log values ('b');`);
  fs.writeFileSync(path.join(migrations, '20240101_a.sql'), `create table public.log (v text); insert into public.log values ('a');`);
  try {
    let db = await openDatabase(path.join(dir, 'db'), { migrationsDir: migrations });
    await db.close();
    fs.writeFileSync(path.join(migrations, '20240103_c.sql'), `insert into public.log values ('c');`);
    db = await openDatabase(path.join(dir, 'db'), { migrationsDir: migrations });
    const rows = (await db.query('select v from public.log')).rows.map((r) => r.v);
    assert.deepEqual(rows, ['a', 'b', 'c']);
    await db.close();

    fs.writeFileSync(path.join(migrations, '20240104_bad.sql'), `insert into public.missing values (1);`);
    await assert.rejects(openDatabase(path.join(dir, 'db'), { migrationsDir: migrations }), /20240104_bad\.sql/);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('platform: a taken port stops the server with one line that names the option', async () => {
  const holder = net.createServer();
  await new Promise((resolve) => holder.listen(0, '127.0.0.1', resolve));
  const { port } = holder.address();
  const dir = tempDir();
  const script = fileURLToPath(new URL('../local/src/server.js', import.meta.url));
  try {
    const result = await new Promise((resolve) => {
      execFile(process.execPath, [script, '--port', String(port), '--data', dir], (error, stdout, stderr) =>
        resolve({ code: error?.code ?? 0, stdout, stderr }));
    });
    assert.equal(result.code, 1);
    assert.equal(result.stderr, `Port ${port} on 127.0.0.1 is already in use: start with --port <number> to use another one, or --port 0 for any free port.\n`);
  } finally {
    holder.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('platform: the data folder is the owner\'s only, the database files and what the server writes too', async () => {
  const dir = tempDir();
  const data = path.join(dir, 'data');
  // A folder and a file left open by an older version.
  fs.mkdirSync(path.join(data, 'mail'), { recursive: true });
  fs.writeFileSync(path.join(data, 'mail', 'outbox.log'), '');
  fs.chmodSync(data, 0o755);
  fs.chmodSync(path.join(data, 'mail', 'outbox.log'), 0o666);
  const open = () => {
    const found = [];
    const walk = (p) => {
      const info = fs.statSync(p);
      const mode = info.mode & 0o777;
      if (mode !== (info.isDirectory() ? 0o700 : 0o600)) found.push(`${path.relative(data, p) || '.'} ${mode.toString(8)}`);
      if (info.isDirectory()) for (const name of fs.readdirSync(p)) walk(path.join(p, name));
    };
    walk(data);
    return found;
  };
  const server = await startFixtureServer({ dataDir: data, emailConfirmation: true });
  try {
    const call = api(server);
    assert.equal((await call('POST', '/auth/v1/signup', { body: { email: 'mode@clinic.test', password: 'secret-123' } })).status, 200);
    const stored = await call('POST', '/storage/v1/object/veterinary-lab-files/b1/br/rec/att.pdf', {
      apikey: server.serviceKey, body: new TextEncoder().encode('%PDF'), headers: { 'Content-Type': 'application/pdf' },
    });
    assert.equal(stored.status, 200, stored.text);
    assert.ok(fs.readFileSync(path.join(data, 'mail', 'outbox.log'), 'utf8').includes('mode@clinic.test'));
    assert.ok(fs.readdirSync(path.join(data, 'db')).length > 10);
    assert.deepEqual(open(), []);
  } finally {
    await server.stop();
  }
  try {
    assert.deepEqual(open(), []);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});
