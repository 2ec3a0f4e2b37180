// A small schema and edge function, written to temp folders, so the local
// server suites do not depend on the project's own migrations.
import fs from 'node:fs';
import path from 'node:path';
import { tempDir, startTestServer } from '../local/src/testing.js';

export const FIXTURE_SQL = `
create table public.members (user_id uuid primary key, business_id uuid not null);
alter table public.members enable row level security;
create policy members_own on public.members for select to authenticated using (user_id = auth.uid());

create function public.my_business() returns uuid
language sql stable security definer set search_path = ''
as $$ select business_id from public.members where user_id = auth.uid() $$;

create table public.items (
  id serial primary key,
  business_id uuid not null default public.my_business(),
  name text not null,
  qty int not null default 1,
  tags text[] not null default '{}'
);
alter table public.items enable row level security;
create policy items_rw on public.items for all to authenticated
  using (business_id = public.my_business()) with check (business_id = public.my_business());

create function public.join_business(p_business_id uuid) returns jsonb
language plpgsql security definer set search_path = ''
as $$
begin
  if auth.uid() is null then raise exception 'not signed in' using errcode = '42501'; end if;
  insert into public.members values (auth.uid(), p_business_id)
    on conflict (user_id) do update set business_id = excluded.business_id;
  return jsonb_build_object('ok', true, 'businessId', p_business_id);
end $$;

create function public.add_items(p_names text[], p_qty int default 1) returns setof public.items
language sql
as $$ insert into public.items (name, qty) select n, p_qty from unnest(p_names) n returning * $$;

create function public.item_names(p_min int) returns setof text
language sql stable
as $$ select name from public.items where qty >= p_min order by name $$;

create function public.refuse(p_reason text) returns void
language plpgsql
as $$ begin raise exception '%', p_reason using errcode = 'P0001', hint = 'try again'; end $$;

insert into storage.buckets (id, name) values
  ('veterinary-lab-files', 'veterinary-lab-files'), ('veterinary-imaging-files', 'veterinary-imaging-files');
insert into storage.buckets (id, name, public) values ('logos', 'logos', true);

create function public.storage_object_allowed(bucket text, key text) returns boolean
language sql stable security definer set search_path = ''
as $$ select bucket in ('veterinary-lab-files', 'veterinary-imaging-files')
          and split_part(key, '/', 1) = public.my_business()::text $$;

create policy files_select on storage.objects for select to authenticated using (public.storage_object_allowed(bucket_id, name));
create policy files_insert on storage.objects for insert to authenticated with check (public.storage_object_allowed(bucket_id, name));
create policy files_update on storage.objects for update to authenticated
  using (public.storage_object_allowed(bucket_id, name)) with check (public.storage_object_allowed(bucket_id, name));
create policy files_delete on storage.objects for delete to authenticated using (public.storage_object_allowed(bucket_id, name));
`;

export const ECHO_FUNCTION = `
export async function handle(request, ctx) {
  const body = await request.json();
  if (body.action === 'deny') {
    return new Response(JSON.stringify({ message: 'Bu işlem için yetkiniz yok.' }), {
      status: 403, headers: { 'Content-Type': 'application/json' } });
  }
  if (body.action === 'logo') {
    await ctx.storage.upload('logos', 'b1/logo.png', new TextEncoder().encode('PNG'), 'image/png');
    return Response.json({ url: ctx.storage.publicUrl('logos', 'b1/logo.png') });
  }
  const business = await ctx.sql('select public.my_business() as b');
  let created = null;
  if (body.action === 'createUser') {
    const { user } = await ctx.authAdmin.createUser({ email: body.email, password: body.password, email_confirm: true });
    created = user.id;
  }
  return Response.json({ sub: ctx.claims?.sub ?? null, business: business.rows[0].b, echo: body, created });
}
`;

export async function startFixtureServer(options = {}) {
  const dir = tempDir('vorla-fixture-');
  const migrationsDir = path.join(dir, 'migrations');
  const functionsDir = path.join(dir, 'functions');
  fs.mkdirSync(migrationsDir);
  fs.mkdirSync(path.join(functionsDir, 'echo'), { recursive: true });
  fs.writeFileSync(path.join(migrationsDir, '20240101000000_fixture.sql'), FIXTURE_SQL);
  fs.writeFileSync(path.join(functionsDir, 'echo', 'handler.js'), ECHO_FUNCTION);
  const server = await startTestServer({ migrationsDir, functionsDir, ...options });
  return {
    ...server,
    async stop() {
      await server.stop();
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Plain fetch helpers against the server.
export function api(server) {
  return async (method, route, { token, body, headers = {}, apikey = server.anonKey } = {}) => {
    const h = { ...headers };
    if (apikey) h.apikey = apikey;
    if (token) h.Authorization = `Bearer ${token}`;
    let payload = body;
    if (body !== undefined && !(body instanceof Uint8Array) && typeof body !== 'string') {
      payload = JSON.stringify(body);
      h['Content-Type'] ??= 'application/json';
    }
    const res = await fetch(`${server.url}${route}`, { method, headers: h, body: payload });
    const text = await res.text();
    let json = null;
    try {
      json = text ? JSON.parse(text) : null;
    } catch {
      /* not JSON */
    }
    return { status: res.status, json, text, headers: res.headers };
  };
}

export async function signUp(call, email, password = 'secret-123') {
  const r = await call('POST', '/auth/v1/signup', { body: { email, password } });
  if (r.status !== 200) throw new Error(`signup failed: ${r.text}`);
  return r.json;
}
