-- Guards for the paths that trusted membership alone: the user administration
-- no longer takes over logins that belong elsewhere nor lets a user manager
-- hand out rights he does not hold, record writes follow the rights that
-- depend on the stored record's state, the booking slots follow the own-staff
-- rule, and oversize input is refused with a message instead of failing
-- deep inside an index.

-- Bounds ------------------------------------------------------------------------
-- Keys end up in b-tree indexes, which refuse entries over about 2.7 kB; every
-- text a call stores is kept to a size the program never exceeds.

create function private.bounded_text(p_text text, p_max integer, p_message text) returns text
language plpgsql immutable
set search_path = ''
as $$
begin
  if char_length(p_text) > p_max then
    raise exception '%', p_message using errcode = '22023';
  end if;
  return p_text;
end
$$;

create function private.check_record_fields(
  p_entity_type text, p_record_id text, p_checksum text, p_device_id text
) returns void
language plpgsql immutable
set search_path = ''
as $$
begin
  perform private.bounded_text(p_entity_type, 64, 'Kayıt türü en fazla 64 karakter olabilir.');
  perform private.bounded_text(p_record_id, 255, 'Kayıt kimliği en fazla 255 karakter olabilir.');
  perform private.bounded_text(p_checksum, 128, 'Kayıt sağlama değeri en fazla 128 karakter olabilir.');
  perform private.bounded_text(p_device_id, 255, 'Cihaz kimliği en fazla 255 karakter olabilir.');
end
$$;

-- The version rule as before, with the bounds: every record write of every
-- procedure passes here.
create or replace function private.write_record(
  p_business_id text, p_entity_type text, p_record_id text, p_expected_version integer,
  p_payload jsonb, p_checksum text, p_device_id text, p_deleted boolean, p_actor uuid
) returns integer
language plpgsql
set search_path = ''
as $$
declare
  v_version integer;
begin
  perform private.check_record_fields(p_entity_type, p_record_id, p_checksum, p_device_id);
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

-- The business sign-up stores its texts as given: they are bounded too.
create or replace function public.complete_self_registration(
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
  v_phone text := btrim(coalesce(p_phone, ''));
  v_city text := btrim(coalesce(p_city, ''));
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
  perform private.bounded_text(v_name, 200, 'İşletme adı en fazla 200 karakter olabilir.');
  perform private.bounded_text(v_owner, 200, 'Yetkili adı en fazla 200 karakter olabilir.');
  perform private.bounded_text(v_phone, 40, 'Telefon en fazla 40 karakter olabilir.');
  perform private.bounded_text(v_city, 100, 'Şehir en fazla 100 karakter olabilir.');
  if v_owner = '' then
    v_owner := left(split_part(coalesce(v_user.email, ''), '@', 1), 200);
  end if;

  loop
    v_code := 'VET-' || upper(substr(replace(gen_random_uuid()::text, '-', ''), 1, 8));
    exit when not exists (select 1 from public.businesses b where b.code = v_code);
  end loop;

  insert into public.businesses (code, name, product_code, owner_user_id, owner_name, phone, city, contact_phone)
  values (v_code, v_name,
          coalesce(nullif(left(v_user.raw_user_meta_data ->> 'registration_product_code', 64), ''), 'veterinary'),
          v_uid, v_owner, v_phone, v_city, v_phone)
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

-- Rights on the stored record's state ---------------------------------------------

-- The program grants these by the role itself (owner, manager) or by holding the
-- permission directly; no other permission implies them.
create function private.holds_state_right(p_profile public.business_user_profiles, p_permission text)
returns boolean
language sql immutable
set search_path = ''
as $$
  select p_profile.role in ('İşletme sahibi', 'Yönetici') or p_permission = any (p_profile.permissions)
$$;

create function private.json_array_len(p_value jsonb) returns integer
language sql immutable
set search_path = ''
as $$ select case when jsonb_typeof(p_value) = 'array' then jsonb_array_length(p_value) else 0 end $$;

-- Holds the second list the first one's elements at the same places? A missing
-- list counts as empty.
create function private.json_array_starts_with(p_array jsonb, p_prefix jsonb) returns boolean
language sql immutable
set search_path = ''
as $$
  select case
    when coalesce(jsonb_typeof(p_prefix), 'null') = 'null' then true
    when jsonb_typeof(p_prefix) <> 'array' then coalesce(p_prefix = p_array, false)
    when jsonb_array_length(p_prefix) = 0 then true
    when coalesce(jsonb_typeof(p_array), 'null') <> 'array' then false
    else jsonb_array_length(p_prefix) <= jsonb_array_length(p_array)
         and not exists (select 1 from jsonb_array_elements(p_prefix) with ordinality e(v, i)
                         where e.v is distinct from p_array -> (e.i::integer - 1))
  end
$$;

-- A ticket's lines without the staff member of each line: the one thing of
-- its lines that an appointment's staff change rewrites after collection.
create function private.ticket_lines_without_staff(p_lines jsonb) returns jsonb
language sql immutable
set search_path = ''
as $$
  select case
    when coalesce(jsonb_typeof(p_lines), 'null') = 'null' then '[]'::jsonb
    when jsonb_typeof(p_lines) <> 'array' then p_lines
    else coalesce((select jsonb_agg(case when jsonb_typeof(e.v) = 'object' then e.v - 'staffId' else e.v end
                                    order by e.i)
                   from jsonb_array_elements(p_lines) with ordinality e(v, i)), '[]'::jsonb)
  end
$$;

-- Money was collected on the ticket (or it was closed): paid, payments taken or
-- stock applied. A stored ticket without the flag took its stock when paid.
create function private.ticket_collected(p_ticket jsonb) returns boolean
language sql immutable
set search_path = ''
as $$
  select coalesce(p_ticket ->> 'status' = 'paid', false)
    or private.json_array_len(p_ticket -> 'payments') > 0
    or coalesce(p_ticket -> 'stockApplied' = 'true'::jsonb, false)
$$;

-- What a collected ticket may undergo without the right to edit closed tickets,
-- as the program does it: more payments and a discount while it is still open,
-- closing it, a direct sale's refund, a line's staff member. Anything else
-- (its lines, its payments, its discount once paid, reopening it, its notes or
-- customer) is a correction.
create function private.ticket_change_is_plain(p_old jsonb, p_new jsonb) returns boolean
language sql immutable
set search_path = ''
as $$
  select coalesce(
    (p_old - array['updatedAt', 'closedAt', 'paymentMethod', 'stockApplied', 'status', 'payments', 'refunds',
                   'lines', 'discountAmount'])
      = (p_new - array['updatedAt', 'closedAt', 'paymentMethod', 'stockApplied', 'status', 'payments', 'refunds',
                       'lines', 'discountAmount'])
    and private.ticket_lines_without_staff(p_old -> 'lines') = private.ticket_lines_without_staff(p_new -> 'lines')
    and (p_old ->> 'status' = 'open'
         or coalesce(p_old -> 'discountAmount', '0'::jsonb) = coalesce(p_new -> 'discountAmount', '0'::jsonb))
    and private.json_array_starts_with(p_new -> 'payments', p_old -> 'payments')
    and (p_old ->> 'status' = 'open'
         or private.json_array_len(p_new -> 'payments') = private.json_array_len(p_old -> 'payments'))
    and private.json_array_starts_with(p_new -> 'refunds', p_old -> 'refunds')
    and (p_new ->> 'status' is not distinct from p_old ->> 'status'
         or (p_old ->> 'status' = 'open' and p_new ->> 'status' = 'paid')
         or (p_old ->> 'status' = 'paid' and p_new ->> 'status' = 'cancelled'
             and p_old ->> 'origin' = 'directSale'
             and private.json_array_len(p_new -> 'refunds') > private.json_array_len(p_old -> 'refunds'))),
    false)
$$;

-- The refusal text when the write needs a right that depends on the stored
-- record's state and the writer lacks it; null otherwise.
create function private.record_state_refusal(
  p_profile public.business_user_profiles, p_entity_type text, p_stored public.salon_records,
  p_payload jsonb, p_deleted boolean
) returns text
language plpgsql stable
set search_path = ''
as $$
declare
  v_old jsonb := p_stored.payload;
  v_deleting boolean;
begin
  if p_stored.record_id is null or p_entity_type not in ('salesTickets', 'appointments') then
    return null;
  end if;
  -- Sending the stored record again changes nothing.
  if p_payload = v_old and p_deleted = (p_stored.deleted_at is not null) then
    return null;
  end if;

  if p_entity_type = 'appointments' then
    if v_old ->> 'status' = 'completed'
       and (p_deleted or p_payload ->> 'status' is distinct from 'completed')
       and not private.holds_state_right(p_profile, 'appointmentsCompletedEdit') then
      return 'Tamamlanmış randevunun durumunu değiştirme yetkiniz yok';
    end if;
    return null;
  end if;

  if not private.ticket_collected(v_old) then
    return null;
  end if;
  v_deleting := (p_deleted and p_stored.deleted_at is null)
    or (coalesce(jsonb_typeof(p_payload -> 'deletedAt'), 'null') <> 'null'
        and coalesce(jsonb_typeof(v_old -> 'deletedAt'), 'null') = 'null');
  if v_deleting then
    if not private.holds_state_right(p_profile, 'ticketsClosedDelete') then
      return 'Tahsilat yapılmış adisyon silme yetkiniz yok';
    end if;
    return null;
  end if;
  if (p_stored.deleted_at is not null and not p_deleted) or not private.ticket_change_is_plain(v_old, p_payload) then
    if not private.holds_state_right(p_profile, 'ticketsClosedEdit') then
      return 'Tahsilat yapılmış adisyon düzenleme yetkiniz yok';
    end if;
  end if;
  return null;
end
$$;

create or replace function public.upsert_salon_record(
  p_business_id text, p_entity_type text, p_record_id text, p_expected_version integer,
  p_payload jsonb, p_checksum text, p_device_id text, p_deleted boolean default false
) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_profile public.business_user_profiles;
  v_stored public.salon_records;
  v_refusal text;
begin
  v_profile := private.member_profile(auth.uid(), p_business_id);
  if v_profile.auth_user_id is null then
    raise exception 'Bu işletmenin kayıtlarına erişim yetkiniz yok.' using errcode = '42501';
  end if;
  -- Before any text of the call is repeated in an answer.
  perform private.check_record_fields(p_entity_type, p_record_id, p_checksum, p_device_id);

  -- Both the new content and the stored one must be the writer's: a record of
  -- another branch can be neither changed, deleted nor moved into his own.
  -- Malformed calls are left to the checks of the procedure below. The stored
  -- record stays locked, so that the checks see the state the write replaces.
  if jsonb_typeof(p_payload) = 'object' then
    select * into v_stored from public.salon_records r
    where r.business_id = p_business_id and r.entity_type = p_entity_type and r.record_id = p_record_id
    for update;
    if not coalesce(private.record_write_allowed(v_profile, p_entity_type, p_payload), false)
       or (v_stored.record_id is not null
           and not coalesce(private.record_write_allowed(v_profile, p_entity_type, v_stored.payload), false)) then
      return jsonb_build_object(
        'ok', false,
        'message', 'Bu kaydı değiştirme yetkiniz yok: ' || p_entity_type || '/' || p_record_id);
    end if;
    v_refusal := private.record_state_refusal(v_profile, p_entity_type, v_stored, p_payload,
                                              coalesce(p_deleted, false));
    if v_refusal is not null then
      return jsonb_build_object('ok', false, 'message', v_refusal || ': ' || p_entity_type || '/' || p_record_id);
    end if;
  end if;

  return private.upsert_salon_record_checked(p_business_id, p_entity_type, p_record_id, p_expected_version,
                                             p_payload, p_checksum, p_device_id, p_deleted);
end
$$;

-- Booking: times, bounds and the own-staff rule -------------------------------------

-- A slot's start as the program sends it (ISO-8601), within sane years; null
-- for anything else ("infinity", "now", "epoch", far centuries).
create function private.booking_time(p_value jsonb) returns timestamptz
language plpgsql stable
set search_path = ''
as $$
declare
  v_text text := private.json_text(p_value);
  v_time timestamptz;
begin
  if jsonb_typeof(p_value) is distinct from 'string'
     or v_text !~ '^\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}(:\d{2}(\.\d{1,9})?)?([Zz]|[+-]\d{2}(:?\d{2})?)?$' then
    return null;
  end if;
  begin
    v_time := v_text::timestamptz;
  exception when others then
    return null;
  end;
  if v_time < timestamptz '2000-01-01 00:00:00+00' or v_time >= timestamptz '2200-01-01 00:00:00+00' then
    return null;
  end if;
  return v_time;
end
$$;

-- Ids of every booking call (they are keys of the guard's indexes) and all
-- texts of the configuration.
create function private.booking_payload_refusal(p_payload jsonb) returns text
language sql immutable
set search_path = ''
as $$
  select case
    when exists (select 1
                 from jsonb_path_query(p_payload, 'strict $.** ? (@.type() == "object")') o, jsonb_each(o) e
                 where e.key in ('appointmentId', 'serviceId', 'staffId', 'branchId', 'appointmentStatus',
                                 'appointment_record_id', 'service_record_id', 'staff_record_id',
                                 'branch_record_id')
                   and char_length(private.json_text(e.value)) > 255)
      then 'Randevu bilgilerindeki kimlikler en fazla 255 karakter olabilir.'
    when exists (select 1 from jsonb_path_query(p_payload, 'strict $.** ? (@.type() == "string")') v
                 where char_length(v #>> '{}') > 4000)
      then 'Online randevu bilgilerindeki metinler en fazla 4000 karakter olabilir.'
  end
$$;

-- Slots of other staff members are not a login's own to take, move or free
-- unless it sees every staff member's book (as the program's appointment
-- operations do); the owner may do anything.
create function private.booking_own_staff_refusal(
  p_profile public.business_user_profiles, p_business_id text, p_action text, p_payload jsonb
) returns jsonb
language plpgsql stable
set search_path = ''
as $$
declare
  v_linked text := p_profile.linked_staff_id;
  v_appointment text := btrim(coalesce(private.json_text(p_payload -> 'appointmentId'), ''));
  v_held text;
begin
  if p_action not in ('reserve', 'release', 'syncAppointmentStatus')
     or p_profile.role = 'İşletme sahibi' or 'appointmentsAllStaff' = any (p_profile.permissions) then
    return null;
  end if;
  select q.staff_record_id into v_held from public.booking_requests q
  where q.business_id = p_business_id and q.appointment_record_id = v_appointment;
  if p_action = 'reserve' then
    if v_linked is null or btrim(coalesce(private.json_text(p_payload -> 'staffId'), '')) <> v_linked
       or v_held <> v_linked then
      return private.booking_refusal(403, 'Bu personel için randevu oluşturma yetkiniz yok.');
    end if;
  elsif v_held is not null and v_held is distinct from v_linked then
    return private.booking_refusal(403, 'Randevu düzenleme yetkiniz yok.');
  end if;
  return null;
end
$$;

-- Reserves (or moves) the slot of one appointment, as before, with the start
-- read by booking_time.
create or replace function private.booking_reserve(p_business_id text, p_payload jsonb) returns jsonb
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
  v_start := private.booking_time(p_payload -> 'startAt');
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

-- Switches the guard on and hands it every future appointment of the business;
-- entries without a sane start are skipped like other unreadable entries.
create or replace function private.booking_enable(p_business_id text, p_actor uuid, p_payload jsonb) returns jsonb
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
    v_start := private.booking_time(v_entry -> 'starts_at');
    begin
      v_minutes := (v_entry ->> 'duration_minutes')::numeric::integer;
    exception when others then
      v_minutes := null;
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

create or replace function public.booking_admin(p_actor uuid, p_business_id text, p_action text, p_payload jsonb)
returns jsonb
language plpgsql volatile
set search_path = ''
as $$
declare
  v_profile public.business_user_profiles;
  v_payload jsonb := coalesce(p_payload, '{}'::jsonb);
  v_enabled boolean;
  v_refusal jsonb;
  v_text text;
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
  -- Slots: anyone who may manage appointments, for his own staff member's book.
  if p_action in ('reserve', 'release', 'syncAppointmentStatus')
     and not private.has_permission(v_profile, 'appointmentsManage') then
    return private.booking_refusal(403, 'Randevu düzenleme yetkiniz yok.');
  end if;
  v_text := private.booking_payload_refusal(v_payload);
  if v_text is not null then
    return private.booking_refusal(400, v_text);
  end if;
  v_refusal := private.booking_own_staff_refusal(v_profile, p_business_id, p_action, v_payload);
  if v_refusal is not null then
    return v_refusal;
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
         or numeric_value_out_of_range or invalid_datetime_format or datetime_field_overflow
         or program_limit_exceeded then
      return private.booking_refusal(400, case when sqlstate = '22023' then sqlerrm
                                               else 'Online randevu ayarları geçersiz.' end);
  end;
end
$$;

-- User administration -------------------------------------------------------------

-- Logins made by a business through "manage-business-user", recorded as soon as
-- the login exists. Only such a login, while nobody has signed in with it yet,
-- may be taken up again by a later attempt of the same business (one whose
-- profile was never written); every other existing login is someone else's.
create table private.business_created_logins (
  auth_user_id uuid primary key references auth.users (id) on delete cascade,
  business_id text not null references public.businesses (id) on delete cascade,
  created_at timestamptz not null default now()
);
revoke all on table private.business_created_logins from public, anon, authenticated;

create function private.login_reusable_by(p_auth_user_id uuid, p_business_id text) returns boolean
language sql stable security definer
set search_path = ''
as $$
  select exists (
    select 1 from private.business_created_logins c join auth.users u on u.id = c.auth_user_id
    where c.auth_user_id = p_auth_user_id and c.business_id = p_business_id and u.last_sign_in_at is null)
    and not exists (select 1 from public.business_user_profiles p where p.auth_user_id = p_auth_user_id)
$$;

-- Called by the function right after it created a login for the business.
create function public.business_user_created(p_actor uuid, p_business_id text, p_auth_user_id uuid)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_actor public.business_user_profiles;
begin
  v_actor := private.member_profile(p_actor, coalesce(p_business_id, ''));
  if v_actor.auth_user_id is null or not private.has_permission(v_actor, 'usersManage') then
    return private.user_admin_refusal(403, 'Kullanıcı yönetimi yetkiniz yok.');
  end if;
  if p_auth_user_id is null or not exists (select 1 from auth.users u where u.id = p_auth_user_id)
     or exists (select 1 from public.business_user_profiles p where p.auth_user_id = p_auth_user_id) then
    return private.user_admin_refusal(409, 'Bu e-posta adresi başka bir bulut hesabında kullanılıyor.');
  end if;
  insert into private.business_created_logins (auth_user_id, business_id)
  values (p_auth_user_id, p_business_id)
  on conflict (auth_user_id) do nothing;
  if not exists (select 1 from private.business_created_logins c
                 where c.auth_user_id = p_auth_user_id and c.business_id = p_business_id) then
    return private.user_admin_refusal(409, 'Bu e-posta adresi başka bir bulut hesabında kullanılıyor.');
  end if;
  return jsonb_build_object('status', 200, 'body', jsonb_build_object('ok', true));
end
$$;

-- A permission and the permissions that grant it too (one step), as the program
-- counts them.
create function private.permission_implied_by(p_permission text) returns text[]
language sql immutable
set search_path = ''
as $$
  select case p_permission
    when 'appointmentsView' then array['appointmentsManage', 'appointmentsAllStaff', 'appointmentsCompletedEdit']
    when 'appointmentsManage' then array['appointmentsCompletedEdit']
    when 'customersView' then array['customersManage']
    when 'servicesView' then array['servicesManage']
    when 'staffView' then array['staffManage', 'staffFinanceView', 'staffFinanceManage']
    when 'cashView' then array['cashManage']
    when 'engagementView' then array['engagementManage']
    when 'stockView' then array['stockManage']
    when 'costView' then array['costManage']
    when 'ticketsView' then array['ticketsManage', 'ticketsClosedEdit', 'ticketsClosedDelete']
    when 'ticketsManage' then array['ticketsClosedEdit', 'ticketsClosedDelete']
    when 'staffFinanceView' then array['staffFinanceManage']
    when 'suppliersView' then array['suppliersManage']
    else '{}'::text[]
  end
$$;

-- Every permission a login of the role with the listed ones holds: the owner
-- all, the manager role its fixed additions, and what those imply.
create function private.granted_permissions(p_role text, p_permissions text[]) returns text[]
language sql immutable
set search_path = ''
as $$
  with listed as (
    select unnest(coalesce(p_permissions, '{}'::text[])) as name
    union
    select unnest(array['appointmentsCompletedEdit', 'ticketsClosedEdit', 'ticketsClosedDelete',
                        'ticketsManage', 'ticketsView'])
    where p_role = 'Yönetici'
  )
  select case when p_role = 'İşletme sahibi' then private.all_permissions()
    else coalesce((select array_agg(p order by p) from unnest(private.all_permissions()) p
                   where p in (select name from listed)
                      or private.permission_implied_by(p) && array(select name from listed)), '{}'::text[])
  end
$$;

-- Nobody changes his own permissions, and nobody hands out a permission he does
-- not hold (those the login already had may stay). The owner decides freely.
create function private.user_permission_refusal(
  p_actor public.business_user_profiles, p_target public.business_user_profiles, p_role text, p_permissions jsonb
) returns jsonb
language plpgsql immutable
set search_path = ''
as $$
declare
  v_wanted text[] := private.granted_permissions(p_role, private.normalized_permissions(p_role, p_permissions));
  v_had text[] := case when p_target.role is null then '{}'::text[]
                       else private.granted_permissions(p_target.role, p_target.permissions) end;
  v_held text[] := private.granted_permissions(p_actor.role, p_actor.permissions);
begin
  if p_actor.role = 'İşletme sahibi' then
    return null;
  end if;
  if p_target.auth_user_id = p_actor.auth_user_id then
    if not (v_wanted @> v_had and v_had @> v_wanted) then
      return private.user_admin_refusal(403, 'Kendi yetkilerinizi değiştiremezsiniz.');
    end if;
    return null;
  end if;
  if exists (select 1 from unnest(v_wanted) p where not (p = any (v_had)) and not (p = any (v_held))) then
    return private.user_admin_refusal(403, 'Kendinizde olmayan bir yetkiyi veremezsiniz.');
  end if;
  return null;
end
$$;

-- Sizes of the texts a profile call stores or hands to the auth service.
create function private.user_payload_refusal(p_payload jsonb) returns jsonb
language sql immutable
set search_path = ''
as $$
  select case
    when char_length(private.json_text(p_payload -> 'email')) > 254
      then private.user_admin_refusal(400, 'E-posta adresi en fazla 254 karakter olabilir.')
    when char_length(private.json_text(p_payload -> 'displayName')) > 200
      then private.user_admin_refusal(400, 'Ad en fazla 200 karakter olabilir.')
    when char_length(private.json_text(p_payload -> 'appUserId')) > 255
         or char_length(private.json_text(p_payload -> 'linkedStaffId')) > 255
         or char_length(private.json_text(p_payload -> 'authUserId')) > 255
      then private.user_admin_refusal(400, 'Kullanıcı ve personel kimlikleri en fazla 255 karakter olabilir.')
    when char_length(private.json_text(p_payload -> 'role')) > 64
      then private.user_admin_refusal(400, 'Rol en fazla 64 karakter olabilir.')
    when octet_length(private.json_text(p_payload -> 'temporaryPassword')) > 72
      then private.user_admin_refusal(400,
             'Bulut şifresi en fazla 72 bayt olabilir (Türkçe harfler ikişer bayt sayılır).')
    when private.json_array_len(p_payload -> 'permissions') > 100
      then private.user_admin_refusal(400, 'Yetki listesi geçersiz.')
  end
$$;

create or replace function public.business_user_prepare(p_actor uuid, p_business_id text, p_action text, p_payload jsonb)
returns jsonb
language plpgsql stable
set search_path = ''
as $$
declare
  v_actor public.business_user_profiles;
  v_payload jsonb := coalesce(p_payload, '{}'::jsonb);
  v_auth_id_text text;
  v_app_user_id text;
  v_email text;
  v_password text;
  v_role text;
  v_is_owner boolean;
  v_target public.business_user_profiles;
  v_auth_id uuid;
  v_auth_email text;
  v_email_owner uuid;
  v_email_owner_business text;
  v_refusal jsonb;
begin
  if p_actor is null then
    return private.user_admin_refusal(401, 'Oturum bulunamadı.');
  end if;
  v_actor := private.member_profile(p_actor, coalesce(p_business_id, ''));
  if v_actor.auth_user_id is null or not private.has_permission(v_actor, 'usersManage') then
    return private.user_admin_refusal(403, 'Kullanıcı yönetimi yetkiniz yok.');
  end if;
  v_is_owner := v_actor.role = 'İşletme sahibi';
  if p_action not in ('create', 'update', 'resetPassword', 'repairCredentials', 'delete', 'toggle') then
    return private.user_admin_refusal(400, 'Bilinmeyen kullanıcı işlemi.');
  end if;
  v_refusal := private.user_payload_refusal(v_payload);
  if v_refusal is not null then
    return v_refusal;
  end if;
  v_auth_id_text := btrim(coalesce(private.json_text(v_payload -> 'authUserId'), ''));
  v_app_user_id := btrim(coalesce(private.json_text(v_payload -> 'appUserId'), ''));
  v_email := lower(btrim(coalesce(private.json_text(v_payload -> 'email'), '')));
  v_password := coalesce(private.json_text(v_payload -> 'temporaryPassword'), '');
  v_role := coalesce(nullif(btrim(coalesce(private.json_text(v_payload -> 'role'), '')), ''), 'Personel');

  if v_auth_id_text ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$' then
    v_auth_id := v_auth_id_text::uuid;
    select * into v_target from public.business_user_profiles p
    where p.auth_user_id = v_auth_id and p.business_id = p_business_id;
  end if;

  -- Actions on one existing login of this business.
  if p_action in ('resetPassword', 'delete', 'toggle') then
    if v_target.auth_user_id is null then
      return private.user_admin_refusal(404, 'Bulut kullanıcısı bulunamadı.');
    end if;
    if v_target.role = 'İşletme sahibi' and not v_is_owner then
      return private.user_admin_refusal(403, 'İşletme sahibi hesabını yalnızca işletme sahibi değiştirebilir.');
    end if;
    if p_action = 'resetPassword' and char_length(v_password) < 8 then
      return private.user_admin_refusal(400, 'Bulut şifresi en az 8 karakter olmalıdır.');
    end if;
    if p_action = 'delete' and (v_target.auth_user_id = p_actor or v_target.role = 'İşletme sahibi') then
      return private.user_admin_refusal(403, 'Bu hesap buradan silinemez.');
    end if;
    if p_action = 'toggle' then
      if jsonb_typeof(v_payload -> 'isActive') is distinct from 'boolean' then
        return private.user_admin_refusal(400, 'Kullanıcı durumu geçersiz.');
      end if;
      if v_target.auth_user_id = p_actor and not (v_payload ->> 'isActive')::boolean then
        return private.user_admin_refusal(403, 'Kendi hesabınızı pasife alamazsınız.');
      end if;
    end if;
    return jsonb_build_object('status', 200, 'plan', jsonb_build_object(
      'authUserId', v_target.auth_user_id,
      'setPassword', p_action = 'resetPassword',
      'deleteAuthUser', p_action = 'delete'));
  end if;

  -- create, update, repairCredentials: a login with an e-mail and a profile.
  if position('@' in v_email) = 0 then
    return private.user_admin_refusal(400, 'Geçerli bir e-posta adresi girin.');
  end if;
  if v_role = 'İşletme sahibi' and not v_is_owner then
    return private.user_admin_refusal(403, 'İşletme sahibi rolünü yalnızca işletme sahibi verebilir.');
  end if;
  if v_payload ? 'isActive' and jsonb_typeof(v_payload -> 'isActive') <> 'boolean' then
    return private.user_admin_refusal(400, 'Kullanıcı durumu geçersiz.');
  end if;

  if v_target.auth_user_id is null and v_app_user_id <> '' then
    select * into v_target from public.business_user_profiles p
    where p.business_id = p_business_id and p.app_user_id = v_app_user_id
    order by p.created_at desc nulls last limit 1;
  end if;
  if v_target.auth_user_id is null and p_action = 'update' then
    return private.user_admin_refusal(404, 'Bulut kullanıcısı bulunamadı.');
  end if;
  if v_target.auth_user_id is not null then
    if v_target.role = 'İşletme sahibi' and not v_is_owner then
      return private.user_admin_refusal(403, 'İşletme sahibi hesabını yalnızca işletme sahibi değiştirebilir.');
    end if;
    if v_target.auth_user_id = p_actor
       and (v_role <> v_target.role or coalesce((v_payload ->> 'isActive')::boolean, true) = false) then
      return private.user_admin_refusal(403, 'Kendi hesabınızın rolünü veya durumunu buradan değiştiremezsiniz.');
    end if;
    -- The linked staff member decides a login's branches and appointments: another one is a right too.
    if v_target.auth_user_id = p_actor and not v_is_owner
       and nullif(btrim(coalesce(private.json_text(v_payload -> 'linkedStaffId'), '')), '')
           is distinct from v_target.linked_staff_id then
      return private.user_admin_refusal(403, 'Kendi hesabınızın bağlı personelini değiştiremezsiniz.');
    end if;
    v_auth_email := private.auth_user_email(v_target.auth_user_id);
  end if;
  v_refusal := private.user_permission_refusal(v_actor, v_target, v_role, v_payload -> 'permissions');
  if v_refusal is not null then
    return v_refusal;
  end if;

  v_email_owner := private.auth_user_id_by_email(v_email);
  if v_email_owner is not null and v_email_owner is distinct from v_target.auth_user_id then
    select p.business_id into v_email_owner_business from public.business_user_profiles p
    where p.auth_user_id = v_email_owner;
    -- Only this business's own unused login of an earlier, half-finished attempt is taken up again.
    if v_email_owner_business is not null or v_target.auth_user_id is not null
       or not private.login_reusable_by(v_email_owner, p_business_id) then
      return private.user_admin_refusal(409, 'Bu e-posta adresi başka bir bulut hesabında kullanılıyor.');
    end if;
    v_target.auth_user_id := v_email_owner;
    v_auth_email := v_email;
  end if;

  if (v_target.auth_user_id is null or p_action = 'repairCredentials') and char_length(v_password) < 8 then
    return private.user_admin_refusal(400, 'Bulut şifresi en az 8 karakter olmalıdır.');
  end if;
  if v_password <> '' and char_length(v_password) < 8 then
    return private.user_admin_refusal(400, 'Bulut şifresi en az 8 karakter olmalıdır.');
  end if;

  return jsonb_build_object('status', 200, 'plan', jsonb_build_object(
    'authUserId', v_target.auth_user_id,
    'createAuthUser', v_target.auth_user_id is null,
    'email', v_email,
    'updateEmail', v_target.auth_user_id is not null and lower(coalesce(v_auth_email, '')) <> v_email,
    'setPassword', v_target.auth_user_id is not null and v_password <> ''));
end
$$;

-- Records the profile after the auth-side work succeeded; the rights are
-- checked again on the profile as it is now.
create or replace function public.business_user_commit(
  p_actor uuid, p_business_id text, p_action text, p_auth_user_id uuid, p_payload jsonb
) returns jsonb
language plpgsql volatile
set search_path = ''
as $$
declare
  v_actor public.business_user_profiles;
  v_target public.business_user_profiles;
  v_payload jsonb := coalesce(p_payload, '{}'::jsonb);
  v_role text;
  v_email text;
  v_password_set boolean;
  v_other text;
  v_refusal jsonb;
begin
  v_actor := private.member_profile(p_actor, coalesce(p_business_id, ''));
  if v_actor.auth_user_id is null or not private.has_permission(v_actor, 'usersManage') then
    return private.user_admin_refusal(403, 'Kullanıcı yönetimi yetkiniz yok.');
  end if;
  v_refusal := private.user_payload_refusal(v_payload);
  if v_refusal is not null then
    return v_refusal;
  end if;
  v_role := coalesce(nullif(btrim(coalesce(private.json_text(v_payload -> 'role'), '')), ''), 'Personel');
  v_email := lower(btrim(coalesce(private.json_text(v_payload -> 'email'), '')));
  v_password_set := coalesce(private.json_text(v_payload -> 'temporaryPassword'), '') <> '';

  if p_action in ('create', 'update', 'repairCredentials') then
    select * into v_target from public.business_user_profiles p where p.auth_user_id = p_auth_user_id;
    v_other := v_target.business_id;
    if v_other is not null and v_other <> p_business_id then
      return private.user_admin_refusal(409, 'Bu e-posta adresi başka bir bulut hesabında kullanılıyor.');
    end if;
    if v_target.role = 'İşletme sahibi' and v_actor.role <> 'İşletme sahibi' then
      return private.user_admin_refusal(403, 'İşletme sahibi hesabını yalnızca işletme sahibi değiştirebilir.');
    end if;
    if v_role = 'İşletme sahibi' and v_actor.role <> 'İşletme sahibi' then
      return private.user_admin_refusal(403, 'İşletme sahibi rolünü yalnızca işletme sahibi verebilir.');
    end if;
    v_refusal := private.user_permission_refusal(v_actor, v_target, v_role, v_payload -> 'permissions');
    if v_refusal is not null then
      return v_refusal;
    end if;
    insert into public.business_user_profiles as p
      (business_id, auth_user_id, app_user_id, display_name, email, role, permissions, linked_staff_id,
       is_active, must_change_password)
    values
      (p_business_id, p_auth_user_id,
       btrim(coalesce(private.json_text(v_payload -> 'appUserId'), '')),
       btrim(coalesce(private.json_text(v_payload -> 'displayName'), '')),
       v_email, v_role, private.normalized_permissions(v_role, v_payload -> 'permissions'),
       nullif(btrim(coalesce(private.json_text(v_payload -> 'linkedStaffId'), '')), ''),
       coalesce((v_payload ->> 'isActive')::boolean, true),
       v_password_set)
    on conflict (auth_user_id) do update set
      app_user_id = coalesce(nullif(excluded.app_user_id, ''), p.app_user_id),
      display_name = excluded.display_name,
      email = excluded.email,
      role = excluded.role,
      permissions = excluded.permissions,
      linked_staff_id = excluded.linked_staff_id,
      is_active = excluded.is_active,
      -- a password set by someone else is temporary
      must_change_password = p.must_change_password or v_password_set,
      updated_at = now();
    return jsonb_build_object('status', 200, 'body',
      jsonb_build_object('ok', true, 'email', v_email, 'authUserId', p_auth_user_id));
  elsif p_action = 'resetPassword' then
    update public.business_user_profiles p set must_change_password = true, updated_at = now()
    where p.auth_user_id = p_auth_user_id and p.business_id = p_business_id;
  elsif p_action = 'toggle' then
    update public.business_user_profiles p set is_active = (v_payload ->> 'isActive')::boolean, updated_at = now()
    where p.auth_user_id = p_auth_user_id and p.business_id = p_business_id;
  elsif p_action = 'delete' then
    delete from public.business_user_profiles p
    where p.auth_user_id = p_auth_user_id and p.business_id = p_business_id;
  end if;
  return jsonb_build_object('status', 200, 'body', jsonb_build_object('ok', true, 'authUserId', p_auth_user_id));
end
$$;

-- Grants --------------------------------------------------------------------------

revoke all on function public.business_user_created(uuid, text, uuid) from public, anon, authenticated;
grant execute on function public.business_user_created(uuid, text, uuid) to service_role;

-- The helpers above serve the procedures only.
do $$
declare
  v_function regprocedure;
begin
  foreach v_function in array array[
    'private.bounded_text(text, integer, text)',
    'private.check_record_fields(text, text, text, text)',
    'private.holds_state_right(public.business_user_profiles, text)',
    'private.json_array_len(jsonb)',
    'private.json_array_starts_with(jsonb, jsonb)',
    'private.ticket_lines_without_staff(jsonb)',
    'private.ticket_collected(jsonb)',
    'private.ticket_change_is_plain(jsonb, jsonb)',
    'private.record_state_refusal(public.business_user_profiles, text, public.salon_records, jsonb, boolean)',
    'private.booking_time(jsonb)',
    'private.booking_payload_refusal(jsonb)',
    'private.booking_own_staff_refusal(public.business_user_profiles, text, text, jsonb)',
    'private.login_reusable_by(uuid, text)',
    'private.permission_implied_by(text)',
    'private.granted_permissions(text, text[])',
    'private.user_permission_refusal(public.business_user_profiles, public.business_user_profiles, text, jsonb)',
    'private.user_payload_refusal(jsonb)'
  ]::regprocedure[] loop
    execute format('revoke all on function %s from public', v_function);
    execute format('grant execute on function %s to service_role', v_function);
  end loop;
end
$$;
