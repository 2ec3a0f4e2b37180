-- Online booking: the public page's configuration, the booking requests and
-- the slot guard that keeps manual appointments and online requests apart.
--
-- Users only read booking_requests (the import). Everything else goes through
-- public.booking_admin, which only the "vorla-booking-admin" function calls
-- with the service role after verifying the caller's token; it checks the
-- caller's permissions itself.

create table public.booking_profiles (
  business_id text primary key references public.businesses (id) on delete cascade,
  enabled boolean not null default false,
  slug text unique check (slug ~ '^[a-z0-9]([a-z0-9-]{0,62}[a-z0-9-])?$'),
  branch_record_id text not null default 'branch-main',
  approval_mode text not null default 'manual' check (approval_mode in ('manual', 'auto')),
  slot_interval_minutes integer not null default 30 check (slot_interval_minutes between 5 and 120),
  min_lead_minutes integer not null default 60 check (min_lead_minutes between 0 and 43200),
  max_advance_days integer not null default 60 check (max_advance_days between 1 and 730),
  allow_any_staff boolean not null default true,
  allow_customer_cancel boolean not null default false,
  customer_cancel_lead_minutes integer not null default 120
    check (customer_cancel_lead_minutes between 0 and 43200),
  default_price_visibility text not null default 'show'
    check (default_price_visibility in ('show', 'from', 'hide')),
  public_description text not null default '',
  public_logo_url text not null default '',
  public_address text not null default '',
  show_phone boolean not null default false,
  show_address boolean not null default false,
  show_hours boolean not null default true,
  shortcut_enabled boolean not null default true,
  shortcut_name text not null default '',
  updated_at timestamptz not null default now(),
  updated_by uuid
);

create table public.booking_hours (
  business_id text not null references public.businesses (id) on delete cascade,
  weekday integer not null check (weekday between 1 and 7),
  opens_at time not null,
  closes_at time not null,
  sort_order integer not null default 0,
  primary key (business_id, weekday, sort_order),
  check (opens_at < closes_at)
);

create table public.booking_service_rules (
  business_id text not null references public.businesses (id) on delete cascade,
  service_record_id text not null,
  online_enabled boolean not null default false,
  public_name text,
  price_visibility text not null default 'inherit'
    check (price_visibility in ('inherit', 'show', 'from', 'hide')),
  buffer_before_minutes integer not null default 0 check (buffer_before_minutes between 0 and 240),
  buffer_after_minutes integer not null default 0 check (buffer_after_minutes between 0 and 240),
  primary key (business_id, service_record_id)
);

create table public.booking_staff_rules (
  business_id text not null references public.businesses (id) on delete cascade,
  staff_record_id text not null,
  online_enabled boolean not null default false,
  public_name text,
  sort_order integer not null default 0,
  schedule_mode text not null default 'inherit',
  primary key (business_id, staff_record_id)
);

-- One row per appointment the guard knows: online requests from the public
-- page (source "online") and reservations of appointments entered in the
-- program (source "manual").
create table public.booking_requests (
  id uuid primary key default gen_random_uuid(),
  business_id text not null references public.businesses (id) on delete cascade,
  source text not null default 'online' check (source in ('online', 'manual')),
  public_reference text,
  branch_record_id text not null default 'branch-main',
  service_record_id text not null,
  staff_record_id text not null,
  customer_record_id text,
  customer_name text,
  phone_e164 text,
  email text,
  starts_at timestamptz not null,
  duration_minutes integer not null check (duration_minutes between 1 and 1440),
  status text not null default 'pending'
    check (status in ('pending', 'confirmed', 'arrived', 'completed', 'cancelled', 'noShow')),
  appointment_record_id text not null,
  marketing_consent boolean not null default false,
  customer_note text,
  created_at timestamptz default now(),
  updated_at timestamptz not null default now(),
  unique (business_id, appointment_record_id)
);
create index booking_requests_staff_idx on public.booking_requests (business_id, staff_record_id, starts_at);
create index booking_requests_created_idx on public.booking_requests (business_id, created_at desc);

alter table public.booking_profiles enable row level security;
alter table public.booking_hours enable row level security;
alter table public.booking_service_rules enable row level security;
alter table public.booking_staff_rules enable row level security;
alter table public.booking_requests enable row level security;

revoke all on table public.booking_profiles, public.booking_hours, public.booking_service_rules,
  public.booking_staff_rules, public.booking_requests from anon, authenticated;
grant all on table public.booking_profiles, public.booking_hours, public.booking_service_rules,
  public.booking_staff_rules, public.booking_requests to service_role;
grant select on table public.booking_requests to authenticated;

create policy booking_requests_members on public.booking_requests
  for select to authenticated
  using (business_id in (select private.active_business_ids()));

-- Helpers -----------------------------------------------------------------------

-- Statuses that hold a slot.
create function private.booking_status_active(p_status text) returns boolean
language sql immutable
set search_path = ''
as $$ select p_status in ('pending', 'confirmed', 'arrived', 'completed') $$;

create function private.booking_refusal(p_status integer, p_message text) returns jsonb
language sql immutable
set search_path = ''
as $$ select jsonb_build_object('status', p_status, 'body', jsonb_build_object('message', p_message)) $$;

create function private.booking_ok(p_body jsonb) returns jsonb
language sql immutable
set search_path = ''
as $$ select jsonb_build_object('status', 200, 'body', p_body) $$;

-- A synchronised service or staff record that the business switched off or
-- deleted. A record the server has not seen yet is given the benefit of the
-- doubt: the device that reserves may not have uploaded it yet.
create function private.booking_record_unavailable(p_business_id text, p_entity_type text, p_record_id text)
returns boolean
language sql stable
set search_path = ''
as $$
  select exists (
    select 1 from public.salon_records r
    where r.business_id = p_business_id and r.entity_type = p_entity_type and r.record_id = p_record_id
      and (r.deleted_at is not null or r.payload -> 'isActive' = 'false'::jsonb))
$$;

-- The slot rule: an active row of the same staff member whose time overlaps
-- [start, start + duration), other than the appointment itself.
create function private.booking_slot_taken(
  p_business_id text, p_appointment_id text, p_staff_id text, p_start timestamptz, p_minutes integer
) returns boolean
language sql stable
set search_path = ''
as $$
  select exists (
    select 1 from public.booking_requests q
    where q.business_id = p_business_id
      and q.staff_record_id = p_staff_id
      and q.appointment_record_id <> p_appointment_id
      and private.booking_status_active(q.status)
      and q.starts_at < p_start + make_interval(mins => p_minutes)
      and p_start < q.starts_at + make_interval(mins => q.duration_minutes))
$$;

create function private.json_text(p_value jsonb) returns text
language sql immutable
set search_path = ''
as $$ select case when p_value is null or jsonb_typeof(p_value) = 'null' then null
                  when jsonb_typeof(p_value) = 'string' then p_value #>> '{}'
                  else p_value::text end $$;

-- An integer field, or an error naming it.
create function private.json_int(p_value jsonb, p_field text) returns integer
language plpgsql immutable
set search_path = ''
as $$
begin
  if p_value is null or jsonb_typeof(p_value) <> 'number' or (p_value::text)::numeric <> trunc((p_value::text)::numeric) then
    raise exception 'Geçersiz sayı: %', p_field using errcode = '22023';
  end if;
  return (p_value::text)::integer;
end
$$;

create function private.json_bool(p_value jsonb, p_field text) returns boolean
language plpgsql immutable
set search_path = ''
as $$
begin
  if p_value is null or jsonb_typeof(p_value) <> 'boolean' then
    raise exception 'Geçersiz seçim: %', p_field using errcode = '22023';
  end if;
  return p_value::text::boolean;
end
$$;

create function private.json_time(p_value jsonb, p_field text) returns time
language plpgsql immutable
set search_path = ''
as $$
begin
  if p_value is null or jsonb_typeof(p_value) <> 'string' or (p_value #>> '{}') !~ '^([01][0-9]|2[0-3]):[0-5][0-9]$' then
    raise exception 'Geçersiz saat: %', p_field using errcode = '22023';
  end if;
  return (p_value #>> '{}')::time;
end
$$;

-- Reserves (or moves) the slot of one appointment. Runs inside booking_admin.
create function private.booking_reserve(p_business_id text, p_payload jsonb) returns jsonb
language plpgsql
set search_path = ''
as $$
declare
  v_appointment text := btrim(coalesce(private.json_text(p_payload -> 'appointmentId'), ''));
  v_service text := btrim(coalesce(private.json_text(p_payload -> 'serviceId'), ''));
  v_staff text := btrim(coalesce(private.json_text(p_payload -> 'staffId'), ''));
  v_branch text := coalesce(nullif(btrim(coalesce(private.json_text(p_payload -> 'branchId'), '')), ''), 'branch-main');
  v_minutes integer;
  v_start timestamptz;
  v_enabled boolean;
begin
  -- The profile row serialises reservations of one business.
  select bp.enabled into v_enabled from public.booking_profiles bp
  where bp.business_id = p_business_id for update;
  if not coalesce(v_enabled, false) then
    return jsonb_build_object('ok', true, 'active', false);
  end if;

  if v_appointment = '' or v_service = '' or v_staff = '' then
    return jsonb_build_object('ok', false, 'reason', 'invalid_ids', 'active', true);
  end if;
  if jsonb_typeof(p_payload -> 'durationMinutes') is distinct from 'number'
     or (p_payload ->> 'durationMinutes')::numeric <> trunc((p_payload ->> 'durationMinutes')::numeric)
     or (p_payload ->> 'durationMinutes')::numeric not between 1 and 1440 then
    return jsonb_build_object('ok', false, 'reason', 'invalid_duration', 'active', true);
  end if;
  v_minutes := (p_payload ->> 'durationMinutes')::numeric::integer;
  begin
    v_start := (p_payload ->> 'startAt')::timestamptz;
  exception when others then
    v_start := null;
  end;
  if v_start is null then
    return jsonb_build_object('ok', false, 'reason', 'invalid_start', 'active', true);
  end if;
  if private.booking_record_unavailable(p_business_id, 'services', v_service) then
    return jsonb_build_object('ok', false, 'reason', 'service_unavailable', 'active', true);
  end if;
  if private.booking_record_unavailable(p_business_id, 'staff', v_staff) then
    return jsonb_build_object('ok', false, 'reason', 'staff_unavailable', 'active', true);
  end if;
  if private.booking_slot_taken(p_business_id, v_appointment, v_staff, v_start, v_minutes) then
    return jsonb_build_object('ok', false, 'reason', 'slot_taken', 'active', true);
  end if;

  insert into public.booking_requests as q
    (business_id, source, branch_record_id, service_record_id, staff_record_id, starts_at,
     duration_minutes, status, appointment_record_id)
  values (p_business_id, 'manual', v_branch, v_service, v_staff, v_start, v_minutes, 'confirmed', v_appointment)
  on conflict (business_id, appointment_record_id) do update
    set branch_record_id = excluded.branch_record_id,
        service_record_id = excluded.service_record_id,
        staff_record_id = excluded.staff_record_id,
        starts_at = excluded.starts_at,
        duration_minutes = excluded.duration_minutes,
        -- a reservation brings a freed slot back; an online request keeps its own status
        status = case when private.booking_status_active(q.status) then q.status else 'confirmed' end,
        updated_at = now();
  return jsonb_build_object('ok', true, 'active', true);
end
$$;

-- Frees the slot of one appointment. Unknown appointments hold nothing.
create function private.booking_release(p_business_id text, p_payload jsonb) returns jsonb
language plpgsql
set search_path = ''
as $$
declare
  v_appointment text := btrim(coalesce(private.json_text(p_payload -> 'appointmentId'), ''));
begin
  if v_appointment = '' then
    return jsonb_build_object('ok', false, 'reason', 'invalid_id');
  end if;
  update public.booking_requests q
  set status = 'cancelled', updated_at = now()
  where q.business_id = p_business_id and q.appointment_record_id = v_appointment
    and private.booking_status_active(q.status);
  return jsonb_build_object('ok', true);
end
$$;

-- Copies an appointment's status onto its online request. Bringing a freed
-- request back checks the slot again.
create function private.booking_sync_status(p_business_id text, p_payload jsonb) returns jsonb
language plpgsql
set search_path = ''
as $$
declare
  v_appointment text := btrim(coalesce(private.json_text(p_payload -> 'appointmentId'), ''));
  v_status text := private.json_text(p_payload -> 'appointmentStatus');
  v_row public.booking_requests;
begin
  if v_appointment = '' then
    return jsonb_build_object('ok', false, 'reason', 'invalid_id');
  end if;
  if v_status is null or v_status not in ('pending', 'confirmed', 'arrived', 'completed', 'cancelled', 'noShow') then
    return jsonb_build_object('ok', false, 'reason', 'invalid_status');
  end if;
  perform 1 from public.booking_profiles bp where bp.business_id = p_business_id for update;
  select * into v_row from public.booking_requests q
  where q.business_id = p_business_id and q.appointment_record_id = v_appointment for update;
  if v_row.id is null then
    return jsonb_build_object('ok', false, 'reason', 'invalid_id');
  end if;
  if private.booking_status_active(v_status) and not private.booking_status_active(v_row.status)
     and private.booking_slot_taken(p_business_id, v_appointment, v_row.staff_record_id, v_row.starts_at,
                                    v_row.duration_minutes) then
    return jsonb_build_object('ok', false, 'reason', 'slot_taken');
  end if;
  update public.booking_requests q set status = v_status, updated_at = now() where q.id = v_row.id;
  return jsonb_build_object('ok', true);
end
$$;

-- Switches the guard on and hands it every future appointment of the business.
create function private.booking_enable(p_business_id text, p_actor uuid, p_payload jsonb) returns jsonb
language plpgsql
set search_path = ''
as $$
declare
  v_list jsonb := coalesce(p_payload -> 'appointments', '[]'::jsonb);
  v_entry jsonb;
  v_ids text[] := '{}';
  v_id text;
  v_start timestamptz;
  v_minutes integer;
  v_count integer := 0;
begin
  if jsonb_typeof(v_list) <> 'array' then
    raise exception 'Randevu listesi geçersiz.' using errcode = '22023';
  end if;
  insert into public.booking_profiles (business_id) values (p_business_id) on conflict (business_id) do nothing;
  perform 1 from public.booking_profiles bp where bp.business_id = p_business_id for update;

  for v_entry in select value from jsonb_array_elements(v_list) loop
    v_id := btrim(coalesce(private.json_text(v_entry -> 'appointment_record_id'), ''));
    begin
      v_start := (v_entry ->> 'starts_at')::timestamptz;
      v_minutes := (v_entry ->> 'duration_minutes')::numeric::integer;
    exception when others then
      v_start := null;
    end;
    if v_id = '' or v_start is null or v_minutes is null or v_minutes not between 1 and 1440
       or coalesce(v_entry ->> 'service_record_id', '') = '' or coalesce(v_entry ->> 'staff_record_id', '') = '' then
      continue;
    end if;
    v_ids := v_ids || v_id;
    insert into public.booking_requests as q
      (business_id, source, branch_record_id, service_record_id, staff_record_id, starts_at,
       duration_minutes, status, appointment_record_id)
    values (p_business_id, 'manual', coalesce(nullif(v_entry ->> 'branch_record_id', ''), 'branch-main'),
            v_entry ->> 'service_record_id', v_entry ->> 'staff_record_id', v_start, v_minutes,
            'confirmed', v_id)
    on conflict (business_id, appointment_record_id) do update
      set branch_record_id = excluded.branch_record_id,
          service_record_id = excluded.service_record_id,
          staff_record_id = excluded.staff_record_id,
          starts_at = excluded.starts_at,
          duration_minutes = excluded.duration_minutes,
          status = case when private.booking_status_active(q.status) then q.status else 'confirmed' end,
          updated_at = now()
      where q.source = 'manual';
    v_count := v_count + 1;
  end loop;

  -- Manual reservations of future appointments that the device no longer has
  -- (cancelled or deleted while the guard was off) would block slots forever.
  update public.booking_requests q
  set status = 'cancelled', updated_at = now()
  where q.business_id = p_business_id and q.source = 'manual' and q.starts_at > now()
    and private.booking_status_active(q.status) and not (q.appointment_record_id = any (v_ids));

  update public.booking_profiles bp set enabled = true, updated_at = now(), updated_by = p_actor
  where bp.business_id = p_business_id;
  return jsonb_build_object('ok', true, 'enabled', true, 'bootstrapped', v_count);
end
$$;

create function private.booking_config(p_business_id text) returns jsonb
language sql stable
set search_path = ''
as $$
  select jsonb_build_object(
    'profile', (select jsonb_build_object(
        'enabled', coalesce(bp.enabled, false),
        'slug', coalesce(bp.slug, ''),
        'branch_record_id', coalesce(bp.branch_record_id, 'branch-main'),
        'approval_mode', coalesce(bp.approval_mode, 'manual'),
        'slot_interval_minutes', coalesce(bp.slot_interval_minutes, 30),
        'min_lead_minutes', coalesce(bp.min_lead_minutes, 60),
        'max_advance_days', coalesce(bp.max_advance_days, 60),
        'allow_any_staff', coalesce(bp.allow_any_staff, true),
        'allow_customer_cancel', coalesce(bp.allow_customer_cancel, false),
        'customer_cancel_lead_minutes', coalesce(bp.customer_cancel_lead_minutes, 120),
        'default_price_visibility', coalesce(bp.default_price_visibility, 'show'),
        'public_description', coalesce(bp.public_description, ''),
        'public_logo_url', coalesce(bp.public_logo_url, ''),
        'public_address', coalesce(bp.public_address, ''),
        'show_phone', coalesce(bp.show_phone, false),
        'show_address', coalesce(bp.show_address, false),
        'show_hours', coalesce(bp.show_hours, true),
        'shortcut_enabled', coalesce(bp.shortcut_enabled, true),
        'shortcut_name', coalesce(bp.shortcut_name, ''))
      from (select 1) one
      left join public.booking_profiles bp on bp.business_id = p_business_id),
    'business', (select jsonb_build_object('id', b.id, 'code', b.code, 'name', b.name,
                                           'contact_phone', b.contact_phone)
                 from public.businesses b where b.id = p_business_id),
    'hours', (select coalesce(jsonb_agg(jsonb_build_object(
                'weekday', h.weekday, 'opens_at', to_char(h.opens_at, 'HH24:MI'),
                'closes_at', to_char(h.closes_at, 'HH24:MI'), 'sort_order', h.sort_order)
                order by h.weekday, h.sort_order), '[]'::jsonb)
              from public.booking_hours h where h.business_id = p_business_id),
    'serviceRules', (select coalesce(jsonb_agg(jsonb_build_object(
                'service_record_id', s.service_record_id, 'online_enabled', s.online_enabled,
                'public_name', s.public_name, 'price_visibility', s.price_visibility,
                'buffer_before_minutes', s.buffer_before_minutes,
                'buffer_after_minutes', s.buffer_after_minutes) order by s.service_record_id), '[]'::jsonb)
              from public.booking_service_rules s where s.business_id = p_business_id),
    'staffRules', (select coalesce(jsonb_agg(jsonb_build_object(
                'staff_record_id', t.staff_record_id, 'online_enabled', t.online_enabled,
                'public_name', t.public_name, 'sort_order', t.sort_order,
                'schedule_mode', t.schedule_mode) order by t.sort_order, t.staff_record_id), '[]'::jsonb)
              from public.booking_staff_rules t where t.business_id = p_business_id))
$$;

-- Replaces the configuration. The slug arrives already normalised by the
-- function (the same rule the page applies after a save).
create function private.booking_save_config(p_business_id text, p_actor uuid, p_payload jsonb) returns jsonb
language plpgsql
set search_path = ''
as $$
declare
  v_profile jsonb := p_payload -> 'profile';
  v_slug text;
  v_entry jsonb;
begin
  if jsonb_typeof(v_profile) is distinct from 'object'
     or jsonb_typeof(p_payload -> 'hours') is distinct from 'array'
     or jsonb_typeof(p_payload -> 'serviceRules') is distinct from 'array'
     or jsonb_typeof(p_payload -> 'staffRules') is distinct from 'array' then
    raise exception 'Online randevu ayarları eksik.' using errcode = '22023';
  end if;
  v_slug := coalesce(private.json_text(v_profile -> 'slug'), '');
  if v_slug !~ '^[a-z0-9]([a-z0-9-]{0,62}[a-z0-9-])?$' then
    raise exception 'Online randevu adresi geçersiz.' using errcode = '22023';
  end if;
  if exists (select 1 from public.booking_profiles bp where bp.slug = v_slug and bp.business_id <> p_business_id) then
    raise exception 'Bu online randevu adresi başka bir işletme tarafından kullanılıyor.' using errcode = 'VR409';
  end if;

  insert into public.booking_profiles (business_id) values (p_business_id) on conflict (business_id) do nothing;
  update public.booking_profiles bp set
    slug = v_slug,
    branch_record_id = coalesce(nullif(btrim(coalesce(private.json_text(v_profile -> 'branch_record_id'), '')), ''), 'branch-main'),
    approval_mode = private.json_text(v_profile -> 'approval_mode'),
    slot_interval_minutes = private.json_int(v_profile -> 'slot_interval_minutes', 'slot_interval_minutes'),
    min_lead_minutes = private.json_int(v_profile -> 'min_lead_minutes', 'min_lead_minutes'),
    max_advance_days = private.json_int(v_profile -> 'max_advance_days', 'max_advance_days'),
    allow_any_staff = private.json_bool(v_profile -> 'allow_any_staff', 'allow_any_staff'),
    allow_customer_cancel = private.json_bool(v_profile -> 'allow_customer_cancel', 'allow_customer_cancel'),
    customer_cancel_lead_minutes = private.json_int(v_profile -> 'customer_cancel_lead_minutes', 'customer_cancel_lead_minutes'),
    default_price_visibility = private.json_text(v_profile -> 'default_price_visibility'),
    public_description = coalesce(private.json_text(v_profile -> 'public_description'), ''),
    public_logo_url = coalesce(private.json_text(v_profile -> 'public_logo_url'), ''),
    public_address = coalesce(private.json_text(v_profile -> 'public_address'), ''),
    show_phone = private.json_bool(v_profile -> 'show_phone', 'show_phone'),
    show_address = private.json_bool(v_profile -> 'show_address', 'show_address'),
    show_hours = private.json_bool(v_profile -> 'show_hours', 'show_hours'),
    shortcut_enabled = private.json_bool(v_profile -> 'shortcut_enabled', 'shortcut_enabled'),
    shortcut_name = coalesce(private.json_text(v_profile -> 'shortcut_name'), ''),
    updated_at = now(),
    updated_by = p_actor
  where bp.business_id = p_business_id;

  if v_profile ? 'business_phone' then
    update public.businesses b
    set contact_phone = coalesce(private.json_text(v_profile -> 'business_phone'), ''), updated_at = now()
    where b.id = p_business_id;
  end if;

  delete from public.booking_hours h where h.business_id = p_business_id;
  for v_entry in select value from jsonb_array_elements(p_payload -> 'hours') loop
    insert into public.booking_hours (business_id, weekday, opens_at, closes_at, sort_order)
    values (p_business_id, private.json_int(v_entry -> 'weekday', 'weekday'),
            private.json_time(v_entry -> 'opens_at', 'opens_at'),
            private.json_time(v_entry -> 'closes_at', 'closes_at'),
            coalesce(private.json_int(coalesce(v_entry -> 'sort_order', '0'::jsonb), 'sort_order'), 0));
  end loop;

  delete from public.booking_service_rules s where s.business_id = p_business_id;
  for v_entry in select value from jsonb_array_elements(p_payload -> 'serviceRules') loop
    insert into public.booking_service_rules
      (business_id, service_record_id, online_enabled, public_name, price_visibility,
       buffer_before_minutes, buffer_after_minutes)
    values (p_business_id, private.json_text(v_entry -> 'service_record_id'),
            private.json_bool(v_entry -> 'online_enabled', 'online_enabled'),
            private.json_text(v_entry -> 'public_name'),
            coalesce(private.json_text(v_entry -> 'price_visibility'), 'inherit'),
            private.json_int(coalesce(v_entry -> 'buffer_before_minutes', '0'::jsonb), 'buffer_before_minutes'),
            private.json_int(coalesce(v_entry -> 'buffer_after_minutes', '0'::jsonb), 'buffer_after_minutes'));
  end loop;

  delete from public.booking_staff_rules t where t.business_id = p_business_id;
  for v_entry in select value from jsonb_array_elements(p_payload -> 'staffRules') loop
    insert into public.booking_staff_rules
      (business_id, staff_record_id, online_enabled, public_name, sort_order, schedule_mode)
    values (p_business_id, private.json_text(v_entry -> 'staff_record_id'),
            private.json_bool(v_entry -> 'online_enabled', 'online_enabled'),
            private.json_text(v_entry -> 'public_name'),
            private.json_int(coalesce(v_entry -> 'sort_order', '0'::jsonb), 'sort_order'),
            coalesce(private.json_text(v_entry -> 'schedule_mode'), 'inherit'));
  end loop;

  return jsonb_build_object('ok', true, 'slug', v_slug);
end
$$;

-- Entry point of the "vorla-booking-admin" function. p_actor is the caller's
-- verified auth user id. Answers {"status": http status, "body": answer}.
create function public.booking_admin(p_actor uuid, p_business_id text, p_action text, p_payload jsonb)
returns jsonb
language plpgsql volatile
set search_path = ''
as $$
declare
  v_profile public.business_user_profiles;
  v_payload jsonb := coalesce(p_payload, '{}'::jsonb);
  v_enabled boolean;
begin
  if p_actor is null then
    return private.booking_refusal(401, 'Oturum bulunamadı.');
  end if;
  v_profile := private.member_profile(p_actor, coalesce(p_business_id, ''));
  if v_profile.auth_user_id is null then
    return private.booking_refusal(403, 'Bu işletmenin online randevu işlemlerine erişim yetkiniz yok.');
  end if;

  -- Settings: appointment managers who are the owner or see every staff member's book.
  if p_action in ('getConfig', 'saveConfig', 'uploadLogo', 'enable', 'disable')
     and not (private.has_permission(v_profile, 'appointmentsManage')
              and (v_profile.role = 'İşletme sahibi' or 'appointmentsAllStaff' = any (v_profile.permissions))) then
    return private.booking_refusal(403, 'Online randevu ayarlarını yönetme yetkiniz yok.');
  end if;
  -- Slots: anyone who may manage appointments.
  if p_action in ('reserve', 'release', 'syncAppointmentStatus')
     and not private.has_permission(v_profile, 'appointmentsManage') then
    return private.booking_refusal(403, 'Randevu düzenleme yetkiniz yok.');
  end if;

  begin
    case p_action
      when 'status' then
        select bp.enabled into v_enabled from public.booking_profiles bp where bp.business_id = p_business_id;
        return private.booking_ok(jsonb_build_object('ok', true, 'enabled', coalesce(v_enabled, false)));
      when 'getConfig' then
        return private.booking_ok(private.booking_config(p_business_id));
      when 'saveConfig' then
        return private.booking_ok(private.booking_save_config(p_business_id, p_actor, v_payload));
      when 'uploadLogo' then
        return private.booking_ok(jsonb_build_object('ok', true));
      when 'enable' then
        return private.booking_ok(private.booking_enable(p_business_id, p_actor, v_payload));
      when 'disable' then
        insert into public.booking_profiles (business_id) values (p_business_id) on conflict (business_id) do nothing;
        update public.booking_profiles bp set enabled = false, updated_at = now(), updated_by = p_actor
        where bp.business_id = p_business_id;
        return private.booking_ok(jsonb_build_object('ok', true, 'enabled', false));
      when 'reserve' then
        return private.booking_ok(private.booking_reserve(p_business_id, v_payload));
      when 'release' then
        return private.booking_ok(private.booking_release(p_business_id, v_payload));
      when 'syncAppointmentStatus' then
        return private.booking_ok(private.booking_sync_status(p_business_id, v_payload));
      else
        return private.booking_refusal(400, 'Bilinmeyen online randevu işlemi.');
    end case;
  exception
    when sqlstate 'VR409' then
      return private.booking_refusal(409, sqlerrm);
    when unique_violation then
      return private.booking_refusal(409, 'Bu online randevu adresi başka bir işletme tarafından kullanılıyor.');
    when sqlstate '22023' or check_violation or not_null_violation or invalid_text_representation
         or numeric_value_out_of_range or invalid_datetime_format or datetime_field_overflow then
      return private.booking_refusal(400, case when sqlstate = '22023' then sqlerrm
                                               else 'Online randevu ayarları geçersiz.' end);
  end;
end
$$;

revoke all on function public.booking_admin(uuid, text, text, jsonb) from public, anon, authenticated;
grant execute on function public.booking_admin(uuid, text, text, jsonb) to service_role;
grant execute on all functions in schema private to service_role;
