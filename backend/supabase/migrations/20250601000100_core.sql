-- Businesses, their users' profiles and the record store.
--
-- Writes never go straight to the tables: every write passes through a
-- procedure that checks membership and, for records, the version rule. The
-- API roles therefore get SELECT only, row-level security narrows it to the
-- caller's own business, and the procedures that must write run as their
-- owner (security definer) with an empty search_path.

create schema if not exists private;
revoke all on schema private from public;
grant usage on schema private to authenticated, service_role;

-- Businesses ---------------------------------------------------------------

create table public.businesses (
  id text primary key default gen_random_uuid()::text,
  code text not null unique,
  name text not null,
  product_code text not null default 'veterinary',
  owner_user_id uuid references auth.users (id) on delete set null,
  owner_name text not null default '',
  phone text not null default '',
  city text not null default '',
  contact_phone text not null default '',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table public.business_user_profiles (
  id uuid primary key default gen_random_uuid(),
  business_id text not null references public.businesses (id) on delete cascade,
  -- one profile per auth user: a login belongs to exactly one business
  auth_user_id uuid not null unique references auth.users (id) on delete cascade,
  app_user_id text not null default '',
  display_name text not null default '',
  email text not null default '',
  role text not null default 'Personel',
  permissions text[] not null default '{}',
  linked_staff_id text,
  is_active boolean not null default true,
  must_change_password boolean not null default false,
  last_login_at timestamptz,
  created_at timestamptz default now(),
  updated_at timestamptz not null default now()
);
create index business_user_profiles_business_idx on public.business_user_profiles (business_id, created_at desc);

-- The caller's businesses where his profile is active. Definer so that the
-- policies below can ask it without recursing into the profiles' own policy.
create function private.active_business_ids() returns setof text
language sql stable security definer
set search_path = ''
as $$
  select p.business_id
  from public.business_user_profiles p
  where p.auth_user_id = auth.uid() and p.is_active
$$;

-- True when the caller holds an active profile in the business.
create function private.is_active_member(p_business_id text) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1 from public.business_user_profiles p
    where p.auth_user_id = auth.uid() and p.is_active and p.business_id = p_business_id
  )
$$;

-- The caller's active profile in a business (none when inactive or foreign).
create function private.member_profile(p_actor uuid, p_business_id text)
returns public.business_user_profiles
language sql stable
set search_path = ''
as $$
  select p.* from public.business_user_profiles p
  where p.auth_user_id = p_actor and p.business_id = p_business_id and p.is_active
$$;

-- Permission test with the one-step implications the program uses.
create function private.has_permission(p_profile public.business_user_profiles, p_permission text)
returns boolean
language sql immutable
set search_path = ''
as $$
  select p_profile.auth_user_id is not null and (
    p_profile.role = 'İşletme sahibi'
    or p_permission = any (p_profile.permissions)
    or (p_permission = 'appointmentsManage' and 'appointmentsCompletedEdit' = any (p_profile.permissions))
  )
$$;

create function private.all_permissions() returns text[]
language sql immutable
set search_path = ''
as $$
  select array[
    'dashboardView', 'appointmentsView', 'appointmentsManage', 'appointmentsAllStaff',
    'appointmentsCompletedEdit', 'customersView', 'customersManage', 'servicesView',
    'servicesManage', 'staffView', 'staffManage', 'cashView', 'cashManage', 'reportsView',
    'usersManage', 'settingsView', 'engagementView', 'engagementManage', 'stockView',
    'stockManage', 'costView', 'costManage', 'ticketsView', 'ticketsManage',
    'ticketsClosedEdit', 'ticketsClosedDelete', 'staffFinanceView', 'staffFinanceManage',
    'suppliersView', 'suppliersManage'
  ]::text[]
$$;

revoke all on function private.active_business_ids(), private.is_active_member(text),
  private.member_profile(uuid, text), private.has_permission(public.business_user_profiles, text),
  private.all_permissions() from public;
grant execute on function private.active_business_ids(), private.is_active_member(text)
  to authenticated, service_role;
grant execute on function private.member_profile(uuid, text),
  private.has_permission(public.business_user_profiles, text), private.all_permissions()
  to service_role;

alter table public.businesses enable row level security;
alter table public.business_user_profiles enable row level security;

revoke all on table public.businesses, public.business_user_profiles from anon, authenticated;
grant select on table public.businesses, public.business_user_profiles to authenticated;
grant all on table public.businesses, public.business_user_profiles to service_role;

-- A user sees his own profile even when inactive (so that sign-in can say so),
-- and every profile of a business where he is active.
create policy business_user_profiles_own on public.business_user_profiles
  for select to authenticated
  using (auth_user_id = (select auth.uid()));
create policy business_user_profiles_members on public.business_user_profiles
  for select to authenticated
  using (business_id in (select private.active_business_ids()));

create policy businesses_members on public.businesses
  for select to authenticated
  using (id in (select p.business_id from public.business_user_profiles p
                where p.auth_user_id = (select auth.uid())));

-- Records ------------------------------------------------------------------

create table public.salon_records (
  business_id text not null references public.businesses (id) on delete cascade,
  entity_type text not null check (entity_type <> ''),
  record_id text not null check (record_id <> ''),
  version integer not null check (version > 0),
  payload jsonb not null default '{}'::jsonb,
  checksum text not null default '',
  deleted_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  updated_by_device text not null default '',
  updated_by uuid,
  primary key (business_id, entity_type, record_id)
);

create table public.salon_snapshots (
  business_id text primary key references public.businesses (id) on delete cascade,
  version integer not null default 0,
  payload text not null default '',
  checksum text not null default '',
  updated_at timestamptz not null default now(),
  updated_by_device text not null default ''
);

alter table public.salon_records enable row level security;
alter table public.salon_snapshots enable row level security;
revoke all on table public.salon_records, public.salon_snapshots from anon, authenticated;
grant select on table public.salon_records, public.salon_snapshots to authenticated;
grant all on table public.salon_records, public.salon_snapshots to service_role;

create policy salon_records_members on public.salon_records
  for select to authenticated
  using (business_id in (select private.active_business_ids()));
create policy salon_snapshots_members on public.salon_snapshots
  for select to authenticated
  using (business_id in (select private.active_business_ids()));

-- The version rule, shared by the single upsert and the stock transition.
-- Answers the new version, or null when the stored version is not the
-- expected one (0 for a record that does not exist yet). Called only from
-- definer procedures after their access checks.
create function private.write_record(
  p_business_id text, p_entity_type text, p_record_id text, p_expected_version integer,
  p_payload jsonb, p_checksum text, p_device_id text, p_deleted boolean, p_actor uuid
) returns integer
language plpgsql
set search_path = ''
as $$
declare
  v_version integer;
begin
  if p_expected_version is null or p_expected_version < 0 then
    return null;
  end if;
  if p_expected_version = 0 then
    insert into public.salon_records as r
      (business_id, entity_type, record_id, version, payload, checksum, deleted_at,
       updated_at, updated_by_device, updated_by)
    values
      (p_business_id, p_entity_type, p_record_id, 1, p_payload, coalesce(p_checksum, ''),
       case when p_deleted then now() end, now(), coalesce(p_device_id, ''), p_actor)
    on conflict (business_id, entity_type, record_id) do nothing
    returning r.version into v_version;
  else
    update public.salon_records r
    set version = r.version + 1,
        payload = p_payload,
        checksum = coalesce(p_checksum, ''),
        deleted_at = case when p_deleted then coalesce(r.deleted_at, now()) end,
        updated_at = now(),
        updated_by_device = coalesce(p_device_id, ''),
        updated_by = p_actor
    where r.business_id = p_business_id and r.entity_type = p_entity_type
      and r.record_id = p_record_id and r.version = p_expected_version
    returning r.version into v_version;
  end if;
  return v_version;
end
$$;
revoke all on function private.write_record(text, text, text, integer, jsonb, text, text, boolean, uuid) from public;

-- Remote procedures ----------------------------------------------------------

-- The signed-in user's context for the product, or null.
create function public.current_user_context_v2(p_product_code text default 'veterinary')
returns jsonb
language sql stable
set search_path = ''
as $$
  select jsonb_build_object(
    'business', jsonb_build_object('id', b.id, 'code', b.code, 'name', b.name),
    'auth_user_id', p.auth_user_id,
    'app_user_id', p.app_user_id,
    'display_name', p.display_name,
    'email', p.email,
    'role', p.role,
    'permissions', to_jsonb(p.permissions),
    'linked_staff_id', p.linked_staff_id,
    'is_active', p.is_active,
    'must_change_password', p.must_change_password
  )
  from public.business_user_profiles p
  join public.businesses b on b.id = p.business_id
  where p.auth_user_id = auth.uid()
    and b.product_code = coalesce(nullif(btrim(p_product_code), ''), 'veterinary')
$$;

-- Creates the business and the owner's profile for an account made by the
-- business sign-up. Definer: nobody may insert businesses or profiles directly.
create function public.complete_self_registration(
  p_name text, p_owner_name text, p_phone text default '', p_city text default ''
) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_uid uuid := auth.uid();
  v_user auth.users;
  v_existing text;
  v_business_id text;
  v_code text;
  v_name text := btrim(coalesce(p_name, ''));
  v_owner text := btrim(coalesce(p_owner_name, ''));
begin
  if v_uid is null then
    raise exception 'Oturum bulunamadı.' using errcode = '42501';
  end if;
  select * into v_user from auth.users u where u.id = v_uid;
  if v_user.id is null then
    raise exception 'Oturum bulunamadı.' using errcode = '42501';
  end if;

  -- A second call (another device, a retry) finds the business already made.
  select p.business_id into v_existing from public.business_user_profiles p where p.auth_user_id = v_uid;
  if v_existing is not null then
    return jsonb_build_object('ok', true, 'business_id', v_existing, 'created', false);
  end if;

  if coalesce(v_user.raw_user_meta_data ->> 'vorla_self_registration', '') <> 'true' then
    raise exception 'Bu hesap işletme kaydı ile oluşturulmamış.' using errcode = '42501';
  end if;
  if char_length(v_name) < 2 then
    raise exception 'İşletme adını girin.' using errcode = '22023';
  end if;
  if v_owner = '' then
    v_owner := split_part(coalesce(v_user.email, ''), '@', 1);
  end if;

  loop
    v_code := 'VET-' || upper(substr(replace(gen_random_uuid()::text, '-', ''), 1, 8));
    exit when not exists (select 1 from public.businesses b where b.code = v_code);
  end loop;

  insert into public.businesses (code, name, product_code, owner_user_id, owner_name, phone, city, contact_phone)
  values (v_code, v_name,
          coalesce(nullif(v_user.raw_user_meta_data ->> 'registration_product_code', ''), 'veterinary'),
          v_uid, v_owner, btrim(coalesce(p_phone, '')), btrim(coalesce(p_city, '')),
          btrim(coalesce(p_phone, '')))
  returning id into v_business_id;

  insert into public.business_user_profiles
    (business_id, auth_user_id, app_user_id, display_name, email, role, permissions,
     is_active, must_change_password)
  values
    (v_business_id, v_uid, 'user-owner', v_owner, lower(coalesce(v_user.email, '')),
     'İşletme sahibi', private.all_permissions(), true, false);

  return jsonb_build_object('ok', true, 'business_id', v_business_id, 'created', true);
end
$$;

-- Versioned write of one record. Definer: the tables have no write policy, so
-- the version rule cannot be bypassed by a direct table write.
create function public.upsert_salon_record(
  p_business_id text, p_entity_type text, p_record_id text, p_expected_version integer,
  p_payload jsonb, p_checksum text, p_device_id text, p_deleted boolean default false
) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_version integer;
begin
  if not private.is_active_member(p_business_id) then
    raise exception 'Bu işletmenin kayıtlarına erişim yetkiniz yok.' using errcode = '42501';
  end if;
  if coalesce(btrim(p_entity_type), '') = '' or coalesce(btrim(p_record_id), '') = '' then
    raise exception 'Kayıt türü ve kimliği zorunludur.' using errcode = '22023';
  end if;
  if p_payload is null or jsonb_typeof(p_payload) <> 'object' then
    raise exception 'Kayıt içeriği bir JSON nesnesi olmalıdır.' using errcode = '22023';
  end if;

  v_version := private.write_record(p_business_id, p_entity_type, p_record_id, p_expected_version,
                                    p_payload, p_checksum, p_device_id, coalesce(p_deleted, false), auth.uid());
  if v_version is null then
    return jsonb_build_object(
      'ok', false, 'conflict', true,
      'message', 'Kayıt başka bir cihazda değiştirilmiş: ' || p_entity_type || '/' || p_record_id);
  end if;
  return jsonb_build_object('ok', true, 'version', v_version, 'checksum', coalesce(p_checksum, ''));
end
$$;

-- Clears the must-change flag after the user set his own password.
-- Definer: users have no write access to their profile.
create function public.mark_current_password_changed() returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  update public.business_user_profiles p
  set must_change_password = false, updated_at = now()
  where p.auth_user_id = auth.uid();
  if not found then
    return jsonb_build_object('ok', false, 'message', 'Bulut kullanıcı profili bulunamadı.');
  end if;
  return jsonb_build_object('ok', true);
end
$$;

-- Ship or receive a stock transfer: the transfer, its balances, movements and
-- items are written with the version rule all together, or not at all.
-- Definer for the same reason as upsert_salon_record.
create function public.apply_stock_transfer_transition_v2(
  p_business_id text, p_action text, p_transfer_id text, p_expected_transfer_version integer,
  p_transfer_payload jsonb, p_transfer_checksum text, p_balance_changes jsonb,
  p_movement_changes jsonb, p_stock_item_changes jsonb, p_device_id text
) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_uid uuid := auth.uid();
  v_profile public.business_user_profiles;
  v_prior text;
  v_next text;
  v_movement_prefix text;
  v_stored public.salon_records;
  v_group record;
  v_change jsonb;
  v_record_id text;
  v_expected integer;
  v_version integer;
  v_transfer_version integer;
  v_failed text;
begin
  v_profile := private.member_profile(v_uid, p_business_id);
  if v_profile.auth_user_id is null then
    raise exception 'Bu işletmenin kayıtlarına erişim yetkiniz yok.' using errcode = '42501';
  end if;
  if not private.has_permission(v_profile, 'stockManage') then
    return jsonb_build_object('ok', false, 'message', 'Stok transferi yetkiniz yok.');
  end if;

  if p_action = 'ship' then
    v_prior := 'requested'; v_next := 'inTransit'; v_movement_prefix := 'stock-transfer-out:';
  elsif p_action = 'receive' then
    v_prior := 'inTransit'; v_next := 'received'; v_movement_prefix := 'stock-transfer-in:';
  else
    return jsonb_build_object('ok', false, 'message', 'Geçersiz stok transferi adımı.');
  end if;

  if coalesce(btrim(p_transfer_id), '') = '' or p_transfer_payload is null
     or jsonb_typeof(p_transfer_payload) <> 'object'
     or coalesce(p_transfer_payload ->> 'id', p_transfer_id) <> p_transfer_id
     or p_transfer_payload ->> 'status' is distinct from v_next then
    return jsonb_build_object('ok', false, 'message', 'Stok transferi içeriği geçersiz.');
  end if;

  select * into v_stored from public.salon_records r
  where r.business_id = p_business_id and r.entity_type = 'stockTransfers' and r.record_id = p_transfer_id;
  if v_stored.record_id is not null
     and (v_stored.deleted_at is not null or v_stored.payload ->> 'status' is distinct from v_prior) then
    return jsonb_build_object('ok', false, 'conflict', true,
                              'message', 'Stok talebinin durumu sunucuda değişmiş.');
  end if;

  -- The descriptors must be lists of objects; movement ids must belong to this transfer.
  for v_group in
    select * from (values ('branchStockBalances', p_balance_changes),
                          ('stockMovements', p_movement_changes),
                          ('stockItems', p_stock_item_changes)) as g(entity_type, changes)
  loop
    if v_group.changes is null or jsonb_typeof(v_group.changes) <> 'array' then
      return jsonb_build_object('ok', false, 'message', 'Stok transferi değişiklik listesi geçersiz.');
    end if;
    for v_change in select value from jsonb_array_elements(v_group.changes) loop
      if jsonb_typeof(v_change) <> 'object'
         or coalesce(v_change ->> 'recordId', '') = ''
         or jsonb_typeof(v_change -> 'payload') is distinct from 'object'
         or jsonb_typeof(v_change -> 'expectedVersion') is distinct from 'number'
         or (v_group.entity_type = 'stockMovements'
             and left(v_change ->> 'recordId', char_length(v_movement_prefix || p_transfer_id || ':'))
                 <> v_movement_prefix || p_transfer_id || ':') then
        return jsonb_build_object('ok', false, 'message', 'Stok transferi değişiklik listesi geçersiz.');
      end if;
    end loop;
  end loop;

  -- Every write inside one block: the first refusal undoes all of them.
  begin
    v_transfer_version := private.write_record(p_business_id, 'stockTransfers', p_transfer_id,
      p_expected_transfer_version, p_transfer_payload, p_transfer_checksum, p_device_id, false, v_uid);
    if v_transfer_version is null then
      v_failed := 'stockTransfers/' || p_transfer_id;
      raise exception using errcode = 'VR409';
    end if;
    for v_group in
      select * from (values ('branchStockBalances', p_balance_changes),
                            ('stockMovements', p_movement_changes),
                            ('stockItems', p_stock_item_changes)) as g(entity_type, changes)
    loop
      for v_change in select value from jsonb_array_elements(v_group.changes) loop
        v_record_id := v_change ->> 'recordId';
        v_expected := (v_change ->> 'expectedVersion')::numeric::integer;
        v_version := private.write_record(p_business_id, v_group.entity_type, v_record_id, v_expected,
          v_change -> 'payload', coalesce(v_change ->> 'checksum', ''), p_device_id, false, v_uid);
        if v_version is null then
          v_failed := v_group.entity_type || '/' || v_record_id;
          raise exception using errcode = 'VR409';
        end if;
      end loop;
    end loop;
  exception when sqlstate 'VR409' then
    return jsonb_build_object('ok', false, 'conflict', true,
      'message', 'Stok kaydı başka bir cihazda değiştirilmiş: ' || v_failed);
  end;

  return jsonb_build_object('ok', true, 'transfer_version', v_transfer_version,
                            'checksum', coalesce(p_transfer_checksum, ''));
end
$$;

revoke all on function public.current_user_context_v2(text), public.complete_self_registration(text, text, text, text),
  public.upsert_salon_record(text, text, text, integer, jsonb, text, text, boolean),
  public.mark_current_password_changed(),
  public.apply_stock_transfer_transition_v2(text, text, text, integer, jsonb, text, jsonb, jsonb, jsonb, text)
  from public, anon;
grant execute on function public.current_user_context_v2(text), public.complete_self_registration(text, text, text, text),
  public.upsert_salon_record(text, text, text, integer, jsonb, text, text, boolean),
  public.mark_current_password_changed(),
  public.apply_stock_transfer_transition_v2(text, text, text, integer, jsonb, text, jsonb, jsonb, jsonb, text)
  to authenticated, service_role;
