-- What one member writes, every other device of the business reads: record
-- writes now refuse the content a device must never act on. Attachments name
-- only their own record's folder, a safe local path and the program's sizes
-- and types; no number is beyond what the program reads; stock transfers move
-- only along their own steps; another staff member's care entries stay as
-- they are; a completed appointment keeps its booking and price for those
-- without the right. A user manager acts only on logins with no right he
-- lacks, and the attachment buckets carry the program's limits.

-- Numbers -----------------------------------------------------------------------
-- The program reads no number beyond ±1e15 (JSON has no NaN or infinity; a
-- huge literal such as 1e400 is a number to the database).

create function private.payload_number_refusal(p_payload jsonb) returns text
language sql immutable
set search_path = ''
as $$
  select case when jsonb_path_exists(p_payload, 'strict $.** ? (@.type() == "number" && (@ > 1e15 || @ < -1e15))')
    then 'Kayıtta izin verilen aralığın dışında bir sayı var (en fazla ±1.000.000.000.000.000)' end
$$;

-- The version rule as before, refusing such numbers for every procedure that writes.
create or replace function private.write_record(
  p_business_id text, p_entity_type text, p_record_id text, p_expected_version integer,
  p_payload jsonb, p_checksum text, p_device_id text, p_deleted boolean, p_actor uuid
) returns integer
language plpgsql
set search_path = ''
as $$
declare
  v_version integer;
  v_refusal text;
begin
  perform private.check_record_fields(p_entity_type, p_record_id, p_checksum, p_device_id);
  v_refusal := private.payload_number_refusal(p_payload);
  if v_refusal is not null then
    raise exception '%', v_refusal || ': ' || p_entity_type || '/' || p_record_id using errcode = '22023';
  end if;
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

-- Attachments -------------------------------------------------------------------

-- A key segment as the program cleans it: trimmed, every run of characters
-- other than A-Z, a-z, 0-9, ".", "_", "-" one "_", runs of "_" one, and
-- "unknown" when nothing is left.
create function private.attachment_key_segment(p_text text) returns text
language sql immutable
set search_path = ''
as $$
  select coalesce(nullif(
    regexp_replace(regexp_replace(regexp_replace(coalesce(p_text, ''), '^\s+|\s+$', '', 'g'),
                                  '[^A-Za-z0-9._-]+', '_', 'g'), '_+', '_', 'g'), ''), 'unknown')
$$;

-- The program's test of a stored local path, on the path as it opens it
-- (trimmed, "\" read as "/"): relative, no segment empty, "..", ending in "."
-- or a blank, holding ":" or a control character, or naming a Windows device.
create function private.attachment_path_safe(p_path text) returns boolean
language sql immutable
set search_path = ''
as $$
  select p_path is not null
    and replace(btrim(p_path), '\', '/') <> ''
    and not exists (
      select 1 from unnest(string_to_array(replace(btrim(p_path), '\', '/'), '/')) s(segment)
      where s.segment = '' or s.segment = '..' or s.segment ~ '[.\s]$' or s.segment ~ '[:[:cntrl:]]'
         or upper(btrim(split_part(s.segment, '.', 1))) in ('CON', 'PRN', 'AUX', 'NUL', 'CONIN$', 'CONOUT$')
         or upper(btrim(split_part(s.segment, '.', 1))) ~ '^(COM|LPT)[0-9¹²³]$')
$$;

-- Why one attachment of a lab result or imaging record may not be stored, or
-- null. The key is the program's own for the record ("<business>/<branch>/
-- <record>/<attachment id>[.<extension>]", each segment cleaned); size and
-- type are within the kind's limits.
create function private.attachment_refusal(
  p_business_id text, p_entity_type text, p_record_id text, p_payload jsonb, p_attachment jsonb
) returns text
language plpgsql immutable
set search_path = ''
as $$
declare
  v_lab boolean := p_entity_type = 'veterinaryLabResults';
  v_max bigint := case when v_lab then 25 * 1048576 else 50 * 1048576 end;
  v_types text[] := case when v_lab
    then array['application/pdf', 'image/png', 'image/jpeg', 'image/webp', 'text/csv', 'application/vnd.ms-excel',
               'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', 'text/plain']
    else array['application/pdf', 'image/png', 'image/jpeg', 'image/webp', 'application/dicom'] end;
  v_key jsonb := p_attachment -> 'storageObjectKey';
  v_folder text;
  v_file text;
  v_id text;
begin
  if jsonb_typeof(p_attachment) is distinct from 'object' then
    return 'Ek dosya bilgisi geçersiz';
  end if;
  if coalesce(jsonb_typeof(p_attachment -> 'localRelativePath'), 'null') <> 'null'
     and (jsonb_typeof(p_attachment -> 'localRelativePath') <> 'string'
          or (btrim(p_attachment ->> 'localRelativePath') <> ''
              and not private.attachment_path_safe(p_attachment ->> 'localRelativePath'))) then
    return 'Ek dosyanın cihazdaki yolu geçersiz';
  end if;
  -- CASE keeps the cast from running on a value that is not a number.
  if not (case when jsonb_typeof(p_attachment -> 'sizeBytes') = 'number'
               then (p_attachment ->> 'sizeBytes')::numeric between 1 and v_max
                    and (p_attachment ->> 'sizeBytes')::numeric = trunc((p_attachment ->> 'sizeBytes')::numeric)
               else false end) then
    return case when v_lab then 'Tahlil dosyası en fazla 25 MB olabilir' else 'Görüntüleme dosyası en fazla 50 MB olabilir' end;
  end if;
  if jsonb_typeof(p_attachment -> 'mimeType') is distinct from 'string'
     or not ((p_attachment ->> 'mimeType') = any (v_types)) then
    return case when v_lab then 'Desteklenen tahlil dosyaları: PDF, JPG, PNG, WEBP, CSV, XLS, XLSX ve TXT'
                else 'Desteklenen görüntüleme dosyaları: PDF, JPG, PNG, WEBP ve DICOM' end;
  end if;
  if coalesce(jsonb_typeof(v_key), 'null') = 'null' or (jsonb_typeof(v_key) = 'string' and btrim(v_key #>> '{}') = '') then
    return null;  -- no key yet: the file has not gone up
  end if;
  if jsonb_typeof(v_key) <> 'string' then
    return 'Ek dosyanın bulut anahtarı geçersiz';
  end if;
  v_folder := private.attachment_key_segment(p_business_id) || '/'
    || private.attachment_key_segment(case when jsonb_typeof(p_payload -> 'branchId') = 'string'
                                           then p_payload ->> 'branchId' else 'branch-main' end) || '/'
    || private.attachment_key_segment(p_record_id) || '/';
  v_file := substr(btrim(v_key #>> '{}'), char_length(v_folder) + 1);
  v_id := case when jsonb_typeof(p_attachment -> 'id') = 'string'
               then private.attachment_key_segment(p_attachment ->> 'id') end;
  if left(btrim(v_key #>> '{}'), char_length(v_folder)) <> v_folder
     or v_file !~ '^[A-Za-z0-9._-]+$' or v_file in ('.', '..')
     or (v_id is not null and not (left(v_file, char_length(v_id)) = v_id
                                   and substr(v_file, char_length(v_id) + 1) ~ '^(\.[a-z0-9]{1,8})?$')) then
    return 'Ek dosyanın bulut anahtarı bu kaydın klasöründe değil';
  end if;
  return null;
end
$$;

-- The refusal of a record's attachments, or null. Attachments stored as they
-- are pass (an older device's entry is not the writer's to repair); every new
-- or changed one must pass the checks above.
create function private.attachments_refusal(
  p_business_id text, p_entity_type text, p_record_id text, p_payload jsonb, p_stored jsonb
) returns text
language plpgsql immutable
set search_path = ''
as $$
declare
  v_attachment jsonb;
  v_refusal text;
begin
  if p_entity_type not in ('veterinaryLabResults', 'veterinaryImagingRecords')
     or coalesce(jsonb_typeof(p_payload -> 'attachments'), 'null') = 'null' then
    return null;
  end if;
  if jsonb_typeof(p_payload -> 'attachments') <> 'array' then
    return 'Ek dosya listesi geçersiz';
  end if;
  for v_attachment in select value from jsonb_array_elements(p_payload -> 'attachments') loop
    continue when jsonb_typeof(p_stored -> 'attachments') = 'array'
      and exists (select 1 from jsonb_array_elements(p_stored -> 'attachments') s where s.value = v_attachment);
    v_refusal := private.attachment_refusal(p_business_id, p_entity_type, p_record_id, p_payload, v_attachment);
    if v_refusal is not null then
      return v_refusal;
    end if;
  end loop;
  return null;
end
$$;

-- Care entries ---------------------------------------------------------------------
-- As before, and a login that does not see every staff member's records keeps
-- every stored care entry that is not his own staff member's exactly as it is:
-- neither removed nor changed, whatever staff id the new content gives it.
create or replace function private.clinical_write_allowed(
  p_profile public.business_user_profiles, p_entity_type text, p_payload jsonb, p_stored jsonb,
  p_stored_check boolean
) returns boolean
language plpgsql stable
set search_path = ''
as $$
declare
  v_linked text := nullif(btrim(coalesce(p_profile.linked_staff_id, ''), E' \t\n\r'), '');
  v_staff text;
  v_assistant text;
begin
  if p_profile.auth_user_id is null then
    return false;
  end if;
  if p_profile.role = 'İşletme sahibi' then
    return true;
  end if;
  if not ('appointmentsManage' = any (p_profile.permissions)) then
    return false;
  end if;
  if p_payload is null or jsonb_typeof(p_payload) <> 'object' then
    return false;
  end if;
  if not ('staffManage' = any (p_profile.permissions))
     and not private.branch_in(p_payload ->> 'branchId', private.profile_branch_ids(p_profile)) then
    return false;
  end if;
  if 'appointmentsAllStaff' = any (p_profile.permissions) then
    return true;
  end if;

  v_staff := private.clinical_staff(p_payload -> 'staffId');
  if p_stored_check then
    return v_linked is not null and v_staff = v_linked;
  end if;
  if v_staff <> '' and v_staff is distinct from v_linked then
    return false;
  end if;
  if p_entity_type = 'veterinarySurgeryRecords' then
    v_assistant := private.clinical_staff(p_payload -> 'assistantStaffId');
    if v_assistant <> '' and v_assistant is distinct from v_linked then
      return false;
    end if;
  end if;
  if p_entity_type = 'veterinaryHospitalizations' then
    -- Entries already stored stay as they are; new ones are the login's own.
    if jsonb_typeof(p_payload -> 'careEntries') = 'array' and exists (
      select 1 from jsonb_array_elements(p_payload -> 'careEntries') e
      where jsonb_typeof(e.value) = 'object'
        and private.clinical_staff(e.value -> 'staffId') <> ''
        and private.clinical_staff(e.value -> 'staffId') is distinct from v_linked
        and not exists (
          select 1 from jsonb_array_elements(
                          case when jsonb_typeof(p_stored -> 'careEntries') = 'array'
                               then p_stored -> 'careEntries' else '[]'::jsonb end) s
          where s.value = e.value)) then
      return false;
    end if;
    -- Stored entries of others (or of nobody) are all still there, unchanged.
    if jsonb_typeof(p_stored -> 'careEntries') = 'array' and exists (
      select 1 from jsonb_array_elements(p_stored -> 'careEntries') s
      where not (jsonb_typeof(s.value) = 'object' and v_linked is not null
                 and private.clinical_staff(s.value -> 'staffId') = v_linked)
        and not exists (
          select 1 from jsonb_array_elements(
                          case when jsonb_typeof(p_payload -> 'careEntries') = 'array'
                               then p_payload -> 'careEntries' else '[]'::jsonb end) e
          where e.value = s.value)) then
      return false;
    end if;
  end if;
  return true;
end
$$;

-- Stock transfers -------------------------------------------------------------------
-- A transfer written as a record follows the steps of the transfer procedure:
-- it is created as requested by (or for) the requesting branch, may be
-- cancelled while requested, and is shipped and received only through
-- apply_stock_transfer_transition_v2, which moves the stock with it. Its
-- route and lines never change once it left the requested state.

-- The lines of a new request: objects naming an item, each quantity above 0
-- and at most 1e12, at least one.
create function private.stock_transfer_lines_ok(p_lines jsonb) returns boolean
language sql immutable
set search_path = ''
as $$
  select jsonb_typeof(p_lines) = 'array' and jsonb_array_length(p_lines) > 0
    and not exists (
      select 1 from jsonb_array_elements(p_lines) l
      where jsonb_typeof(l.value) <> 'object' or jsonb_typeof(l.value -> 'stockItemId') is distinct from 'string'
         or btrim(l.value ->> 'stockItemId') = '' or char_length(l.value ->> 'stockItemId') > 255
         or not private.stock_quantity_ok(l.value -> 'quantity')
         or not private.stock_amount_ok_or_absent(l.value -> 'unitCostSnapshot'))
$$;

create function private.stock_transfer_refusal(
  p_profile public.business_user_profiles, p_stored public.salon_records, p_payload jsonb, p_deleted boolean
) returns text
language plpgsql stable
set search_path = ''
as $$
declare
  v_live boolean := p_stored.record_id is not null and p_stored.deleted_at is null;
  v_old text := case when v_live then p_stored.payload ->> 'status' end;
  v_new text := p_payload ->> 'status';
  v_same_route boolean;
begin
  if v_live and p_payload = p_stored.payload and not p_deleted then
    return null;
  end if;
  if p_deleted then
    if v_old in ('inTransit', 'received') then
      return 'Sevk edilmiş stok transferi silinemez';
    end if;
    return null;
  end if;
  if not v_live and v_new is distinct from 'requested' then
    return 'Stok transferi yalnızca talep olarak oluşturulabilir';
  end if;
  -- A request, new or still waiting: two branches, sound lines, a new one for the login's own branch.
  if not v_live or (v_old = 'requested' and v_new = 'requested') then
    if private.stock_branch(p_payload ->> 'fromBranchId') = private.stock_branch(p_payload ->> 'toBranchId') then
      return 'Kaynak ve talep eden mağaza farklı olmalıdır';
    end if;
    if not private.stock_transfer_lines_ok(p_payload -> 'lines') then
      return 'Talep miktarı sıfırdan büyük ve en fazla 1.000.000.000.000 olmalıdır';
    end if;
    if not v_live and not coalesce(private.record_write_allowed(p_profile, 'branchStockBalances',
                                     jsonb_build_object('branchId', p_payload ->> 'toBranchId')), false) then
      return 'Yalnızca yetkili olduğunuz mağaza adına stok isteyebilirsiniz';
    end if;
    return null;
  end if;

  v_same_route := private.stock_branch(p_stored.payload ->> 'fromBranchId') = private.stock_branch(p_payload ->> 'fromBranchId')
    and private.stock_branch(p_stored.payload ->> 'toBranchId') = private.stock_branch(p_payload ->> 'toBranchId')
    and private.stock_transfer_line_pairs(p_stored.payload -> 'lines')
        is not distinct from private.stock_transfer_line_pairs(p_payload -> 'lines');
  if v_old in ('inTransit', 'received') and v_new in ('inTransit', 'received') and v_new <> v_old then
    return 'Stok transferi yalnızca sevk ve teslim işlemiyle ilerler';
  end if;
  if v_old = 'requested' and v_new = 'inTransit' then
    return 'Stok transferi yalnızca sevk ve teslim işlemiyle ilerler';
  end if;
  if not ((v_old = v_new and v_old in ('inTransit', 'received', 'cancelled'))
          or (v_old = 'requested' and v_new = 'cancelled')) then
    return 'Stok transferinin durumu bu şekilde değiştirilemez';
  end if;
  if not v_same_route then
    return 'Stok transferinin mağazaları ve ürünleri değiştirilemez';
  end if;
  return null;
end
$$;

-- Completed appointments ------------------------------------------------------------
-- The program never moves, rebooks or reprices a completed appointment on its
-- own: its date, length, service and customer change only with the right to
-- change completed appointments, and its price and costing only with that
-- right or through the appointment's ticket (the tickets right).
create function private.completed_appointment_refusal(
  p_profile public.business_user_profiles, p_old jsonb, p_new jsonb
) returns text
language sql immutable
set search_path = ''
as $$
  select case
    when p_old ->> 'status' is distinct from 'completed' or p_new ->> 'status' is distinct from 'completed'
         or private.holds_state_right(p_profile, 'appointmentsCompletedEdit') then null
    when exists (select 1 from unnest(array['startAt', 'durationMinutes', 'serviceId', 'customerId']) f
                 where p_old -> f is distinct from p_new -> f)
      then 'Tamamlanmış randevunun tarihi, süresi, hizmeti veya müşterisi değiştirilemez'
    when not (private.holds_state_right(p_profile, 'ticketsManage')
              or p_profile.permissions && array['ticketsClosedEdit', 'ticketsClosedDelete'])
         and exists (select 1 from unnest(array['price', 'priceSource', 'costLines', 'materialCost', 'laborCost',
                                                'costCalculated', 'costWarning']) f
                     where p_old -> f is distinct from p_new -> f)
      then 'Tamamlanmış randevunun fiyatını düzenleme yetkiniz yok'
  end
$$;

-- The record write ------------------------------------------------------------------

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
    if not coalesce(private.record_content_allowed(v_profile, p_entity_type, p_payload, v_stored.payload), false)
       or (v_stored.record_id is not null
           and not coalesce(private.record_write_allowed(v_profile, p_entity_type, v_stored.payload), false)) then
      return jsonb_build_object(
        'ok', false,
        'message', 'Bu kaydı değiştirme yetkiniz yok: ' || p_entity_type || '/' || p_record_id);
    end if;
    v_refusal := coalesce(
      private.payload_number_refusal(p_payload),
      private.record_state_refusal(v_profile, p_entity_type, v_stored, p_payload, coalesce(p_deleted, false)),
      case when p_entity_type = 'appointments' and v_stored.record_id is not null and not coalesce(p_deleted, false)
           then private.completed_appointment_refusal(v_profile, v_stored.payload, p_payload) end,
      case when p_entity_type = 'stockTransfers'
           then private.stock_transfer_refusal(v_profile, v_stored, p_payload, coalesce(p_deleted, false)) end,
      private.attachments_refusal(p_business_id, p_entity_type, p_record_id, p_payload, v_stored.payload));
    if v_refusal is not null then
      return jsonb_build_object('ok', false, 'message', v_refusal || ': ' || p_entity_type || '/' || p_record_id);
    end if;
  end if;

  return private.upsert_salon_record_checked(p_business_id, p_entity_type, p_record_id, p_expected_version,
                                             p_payload, p_checksum, p_device_id, p_deleted);
end
$$;

-- Attachment buckets ----------------------------------------------------------------
-- Object names are the program's keys: no control character, backslash or
-- percent-encoded dot (another layer could read it as a path step).
create or replace function public.storage_object_allowed(bucket text, key text) returns boolean
language sql stable
set search_path = ''
as $$
  select bucket in ('veterinary-lab-files', 'veterinary-imaging-files')
    and key is not null
    and array_length(string_to_array(key, '/'), 1) >= 2
    and not ('' = any (string_to_array(key, '/')))
    and not ('..' = any (string_to_array(key, '/')))
    and not ('.' = any (string_to_array(key, '/')))
    and key !~ '[[:cntrl:]\\]'
    and key !~* '%2e'
    and private.is_active_member(split_part(key, '/', 1))
$$;

do $$
begin
  if to_regclass('storage.buckets') is null then
    return;
  end if;
  update storage.buckets
  set file_size_limit = 25 * 1048576,
      allowed_mime_types = array['application/pdf', 'image/png', 'image/jpeg', 'image/webp', 'text/csv',
                                 'application/vnd.ms-excel',
                                 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet', 'text/plain']
  where id = 'veterinary-lab-files';
  update storage.buckets
  set file_size_limit = 50 * 1048576,
      allowed_mime_types = array['application/pdf', 'image/png', 'image/jpeg', 'image/webp', 'application/dicom']
  where id = 'veterinary-imaging-files';
  update storage.buckets
  set file_size_limit = 2 * 1048576, allowed_mime_types = array['image/png', 'image/jpeg', 'image/webp']
  where id = 'booking-logos';
end
$$;

-- User administration -----------------------------------------------------------------

-- The branches whose logins a user manager may act on; null for every branch
-- (the owner and staff managers, whom the program gives every branch).
create function private.user_admin_branches(p_actor public.business_user_profiles) returns text[]
language sql stable
set search_path = ''
as $$
  select case when p_actor.role = 'İşletme sahibi' or 'staffManage' = any (p_actor.permissions) then null
              else private.profile_branch_ids(p_actor) end
$$;

-- A user manager other than the owner acts on another login (resets, re-addresses,
-- (de)activates, deletes, relinks or changes it in any way) only when that login
-- holds no right and works in no branch he lacks himself, and links a login only
-- to a staff member of his own branches.
create function private.user_target_refusal(
  p_actor public.business_user_profiles, p_target public.business_user_profiles, p_link text
) returns jsonb
language plpgsql stable
set search_path = ''
as $$
declare
  v_branches text[] := private.user_admin_branches(p_actor);
  v_probe public.business_user_profiles := p_actor;
begin
  if p_actor.role = 'İşletme sahibi' then
    return null;
  end if;
  if p_target.auth_user_id is not null and p_target.auth_user_id <> p_actor.auth_user_id then
    if p_target.role = 'İşletme sahibi' then
      return private.user_admin_refusal(403, 'İşletme sahibi hesabını yalnızca işletme sahibi değiştirebilir.');
    end if;
    if not (private.granted_permissions(p_actor.role, p_actor.permissions)
            @> private.granted_permissions(p_target.role, p_target.permissions)) then
      return private.user_admin_refusal(403, 'Bu kullanıcının sizde olmayan yetkileri var; bu hesabı değiştiremezsiniz.');
    end if;
    if v_branches is not null and not (v_branches @> private.profile_branch_ids(p_target)) then
      return private.user_admin_refusal(403,
        'Bu kullanıcı yetkili olmadığınız bir mağazada çalışıyor; bu hesabı değiştiremezsiniz.');
    end if;
  end if;
  if p_link is not null and v_branches is not null then
    v_probe.linked_staff_id := p_link;
    if not (v_branches @> private.profile_branch_ids(v_probe)) then
      return private.user_admin_refusal(403, 'Kullanıcıyı yetkili olmadığınız bir mağazanın personeline bağlayamazsınız.');
    end if;
  end if;
  return null;
end
$$;

-- The staff member a create or update would link, null for none.
create function private.user_payload_link(p_payload jsonb) returns text
language sql immutable
set search_path = ''
as $$ select nullif(btrim(coalesce(private.json_text(p_payload -> 'linkedStaffId'), '')), '') $$;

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
    v_refusal := private.user_target_refusal(v_actor, v_target, null);
    if v_refusal is not null then
      return v_refusal;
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
       and private.user_payload_link(v_payload) is distinct from v_target.linked_staff_id then
      return private.user_admin_refusal(403, 'Kendi hesabınızın bağlı personelini değiştiremezsiniz.');
    end if;
    v_auth_email := private.auth_user_email(v_target.auth_user_id);
  end if;
  v_refusal := coalesce(
    private.user_target_refusal(v_actor, v_target,
      case when private.user_payload_link(v_payload) is distinct from v_target.linked_staff_id
           then private.user_payload_link(v_payload) end),
    private.user_permission_refusal(v_actor, v_target, v_role, v_payload -> 'permissions'));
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
  select * into v_target from public.business_user_profiles p where p.auth_user_id = p_auth_user_id;

  if p_action in ('create', 'update', 'repairCredentials') then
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
    v_refusal := coalesce(
      private.user_target_refusal(v_actor, v_target,
        case when private.user_payload_link(v_payload) is distinct from v_target.linked_staff_id
             then private.user_payload_link(v_payload) end),
      private.user_permission_refusal(v_actor, v_target, v_role, v_payload -> 'permissions'));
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
       private.user_payload_link(v_payload),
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
  end if;

  -- A deleted login's profile went with it; any other is checked as it is now.
  if v_target.auth_user_id is not null then
    if v_target.business_id <> p_business_id then
      return private.user_admin_refusal(404, 'Bulut kullanıcısı bulunamadı.');
    end if;
    v_refusal := private.user_target_refusal(v_actor, v_target, null);
    if v_refusal is not null then
      return v_refusal;
    end if;
  end if;
  if p_action = 'resetPassword' then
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

do $$
declare
  v_function regprocedure;
begin
  foreach v_function in array array[
    'private.payload_number_refusal(jsonb)',
    'private.attachment_key_segment(text)',
    'private.attachment_path_safe(text)',
    'private.attachment_refusal(text, text, text, jsonb, jsonb)',
    'private.attachments_refusal(text, text, text, jsonb, jsonb)',
    'private.stock_transfer_lines_ok(jsonb)',
    'private.stock_transfer_refusal(public.business_user_profiles, public.salon_records, jsonb, boolean)',
    'private.completed_appointment_refusal(public.business_user_profiles, jsonb, jsonb)',
    'private.user_admin_branches(public.business_user_profiles)',
    'private.user_target_refusal(public.business_user_profiles, public.business_user_profiles, text)',
    'private.user_payload_link(jsonb)'
  ]::regprocedure[] loop
    execute format('revoke all on function %s from public', v_function);
    execute format('grant execute on function %s to service_role', v_function);
  end loop;
end
$$;
