-- Announcements, account deletion requests and the attachment buckets.

-- Announcements ----------------------------------------------------------------
-- Published by the operator (service role). business_id null means every
-- business; product_code null means every product.

create table public.announcements (
  id text primary key default gen_random_uuid()::text,
  title text not null default 'Duyuru',
  message text not null default '',
  severity text not null default 'info' check (severity in ('info', 'warning', 'critical', 'success')),
  show_on_login boolean not null default false,
  product_code text,
  business_id text references public.businesses (id) on delete cascade,
  is_published boolean not null default true,
  published_at timestamptz not null default now(),
  expires_at timestamptz,
  created_at timestamptz not null default now()
);

alter table public.announcements enable row level security;
revoke all on table public.announcements from anon, authenticated;
grant select on table public.announcements to authenticated;
grant all on table public.announcements to service_role;

create policy announcements_visible on public.announcements
  for select to authenticated
  using (
    is_published
    and published_at <= now()
    and (expires_at is null or expires_at > now())
    and (business_id is null or business_id in (select private.active_business_ids()))
    and (product_code is null or product_code in (
      select b.product_code from public.businesses b
      where b.id in (select private.active_business_ids())))
  );

-- The announcements visible to the caller, newest first; [] when none.
create function public.current_announcements() returns jsonb
language sql stable
set search_path = ''
as $$
  select coalesce(jsonb_agg(jsonb_build_object(
           'id', a.id, 'title', a.title, 'message', a.message, 'severity', a.severity,
           'show_on_login', a.show_on_login, 'published_at', a.published_at)
           order by a.published_at desc, a.id), '[]'::jsonb)
  from public.announcements a  -- row-level security picks what the caller may see
$$;

-- Account deletion requests ----------------------------------------------------
-- The owner's request covers the business; anyone else's only his own login.
-- Requests are reviewed by the operator; users read their own and may only
-- create or cancel through the procedures below.

create table public.account_deletion_requests (
  id uuid primary key default gen_random_uuid(),
  auth_user_id uuid references auth.users (id) on delete set null,
  email text not null default '',
  business_id text references public.businesses (id) on delete set null,
  scope text not null check (scope in ('business', 'account')),
  status text not null default 'pending'
    check (status in ('pending', 'processing', 'completed', 'cancelled', 'rejected')),
  reason text not null default '' check (char_length(reason) <= 1000),
  requested_at timestamptz not null default now(),
  estimated_completion_at timestamptz not null default (now() + interval '30 days'),
  cancelled_at timestamptz,
  rejection_reason text,
  completion_note text,
  updated_at timestamptz not null default now()
);
-- At most one open request per user.
create unique index account_deletion_requests_open_idx
  on public.account_deletion_requests (auth_user_id) where status in ('pending', 'processing');

alter table public.account_deletion_requests enable row level security;
revoke all on table public.account_deletion_requests from anon, authenticated;
grant select on table public.account_deletion_requests to authenticated;
grant all on table public.account_deletion_requests to service_role;

create policy account_deletion_requests_own on public.account_deletion_requests
  for select to authenticated
  using (auth_user_id = (select auth.uid()));

create function public.current_account_deletion_request() returns jsonb
language sql stable
set search_path = ''
as $$
  select coalesce(
    (select jsonb_build_object(
              'exists', true, 'id', r.id, 'status', r.status, 'scope', r.scope, 'reason', r.reason,
              'requested_at', r.requested_at, 'estimated_completion_at', r.estimated_completion_at,
              'rejection_reason', r.rejection_reason, 'completion_note', r.completion_note)
     from public.account_deletion_requests r
     where r.auth_user_id = auth.uid()
     order by r.requested_at desc, r.id
     limit 1),
    jsonb_build_object('exists', false))
$$;

-- Definer: the status of a request is the operator's, not the user's, so the
-- table has no insert or update policy.
create function public.request_current_account_deletion(p_reason text default '') returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_uid uuid := auth.uid();
  v_profile public.business_user_profiles;
  v_email text;
  v_id uuid;
  v_reason text := btrim(coalesce(p_reason, ''));
begin
  if v_uid is null then
    raise exception 'Hesap silme talebini yönetmek için bulut hesabınızla giriş yapın.' using errcode = '42501';
  end if;
  if char_length(v_reason) > 1000 then
    raise exception 'Açıklama en fazla 1000 karakter olabilir.' using errcode = '22023';
  end if;
  if exists (select 1 from public.account_deletion_requests r
             where r.auth_user_id = v_uid and r.status in ('pending', 'processing')) then
    raise exception 'Açık bir hesap silme talebiniz zaten bulunuyor.' using errcode = '23505';
  end if;
  select * into v_profile from public.business_user_profiles p where p.auth_user_id = v_uid;
  select u.email into v_email from auth.users u where u.id = v_uid;

  insert into public.account_deletion_requests (auth_user_id, email, business_id, scope, reason)
  values (v_uid, coalesce(v_email, ''), v_profile.business_id,
          case when v_profile.role = 'İşletme sahibi' then 'business' else 'account' end, v_reason)
  returning id into v_id;
  return jsonb_build_object('ok', true, 'id', v_id, 'status', 'pending');
end
$$;

create function public.cancel_current_account_deletion_request() returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  update public.account_deletion_requests r
  set status = 'cancelled', cancelled_at = now(), updated_at = now()
  where r.auth_user_id = auth.uid() and r.status = 'pending';
  if not found then
    raise exception 'İptal edilebilecek bekleyen bir silme talebi bulunamadı.' using errcode = 'P0002';
  end if;
  return jsonb_build_object('ok', true, 'status', 'cancelled');
end
$$;

revoke all on function public.current_announcements(), public.current_account_deletion_request(),
  public.request_current_account_deletion(text), public.cancel_current_account_deletion_request()
  from public, anon;
grant execute on function public.current_announcements(), public.current_account_deletion_request(),
  public.request_current_account_deletion(text), public.cancel_current_account_deletion_request()
  to authenticated, service_role;

-- Attachment buckets -------------------------------------------------------------
-- Object keys start with the business id ("<business>/<branch>/<record>/<file>");
-- a user reaches only objects under a business where he is active.

create function public.storage_object_allowed(bucket text, key text) returns boolean
language sql stable
set search_path = ''
as $$
  select bucket in ('veterinary-lab-files', 'veterinary-imaging-files')
    and key is not null
    and array_length(string_to_array(key, '/'), 1) >= 2
    and not ('' = any (string_to_array(key, '/')))
    and not ('..' = any (string_to_array(key, '/')))
    and not ('.' = any (string_to_array(key, '/')))
    and private.is_active_member(split_part(key, '/', 1))
$$;
revoke all on function public.storage_object_allowed(text, text) from public, anon;
grant execute on function public.storage_object_allowed(text, text) to authenticated, service_role;

do $$
begin
  if to_regclass('storage.buckets') is null or to_regclass('storage.objects') is null then
    return;
  end if;
  insert into storage.buckets (id, name, public)
  values ('veterinary-lab-files', 'veterinary-lab-files', false),
         ('veterinary-imaging-files', 'veterinary-imaging-files', false),
         ('booking-logos', 'booking-logos', true)
  on conflict (id) do nothing;

  execute $p$create policy vorla_attachments_select on storage.objects for select to authenticated
    using (public.storage_object_allowed(bucket_id, name))$p$;
  execute $p$create policy vorla_attachments_insert on storage.objects for insert to authenticated
    with check (public.storage_object_allowed(bucket_id, name))$p$;
  execute $p$create policy vorla_attachments_update on storage.objects for update to authenticated
    using (public.storage_object_allowed(bucket_id, name))
    with check (public.storage_object_allowed(bucket_id, name))$p$;
  execute $p$create policy vorla_attachments_delete on storage.objects for delete to authenticated
    using (public.storage_object_allowed(bucket_id, name))$p$;
-- A hosted project lets its postgres role manage the policies of storage.objects without owning the table;
-- a server without that grant refuses, and then says what to do instead of only "must be owner".
exception when insufficient_privilege then
  raise exception 'The attachment policies on storage.objects could not be created: %', sqlerrm
    using errcode = '42501',
          hint = 'Run supabase db push with the project''s own postgres connection (a hosted project grants it '
                 'policies on storage.objects). On a server without that grant, have a superuser run '
                 '"grant supabase_storage_admin to postgres" before the push and revoke it after.';
end
$$;
