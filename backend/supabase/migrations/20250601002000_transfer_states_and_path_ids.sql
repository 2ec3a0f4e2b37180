-- A stock transfer written as a record keeps a known status on every write,
-- whatever a write leaves out: a missing or unknown status is no way around
-- its steps, and its route and lines never change once it was requested.
-- Ids and keys never name a path step ("." or "..") nor carry blanks around
-- them, and the entries of a record's lists keep ids of their own.

-- Ids and keys ----------------------------------------------------------------------

-- Whether an id, cleaned as the program cleans a key segment, would be "." or
-- ".." in a storage key or a local path.
create function private.id_is_path_step(p_id text) returns boolean
language sql immutable
set search_path = ''
as $$
  select private.attachment_key_segment(p_id) in ('.', '..')
$$;

-- As before, and no record id is a path step: every record write of every
-- procedure passes here before its id is repeated in an answer.
create or replace function private.check_record_fields(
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
  if private.id_is_path_step(p_record_id) then
    raise exception 'Kayıt kimliği "." veya ".." olamaz.' using errcode = '22023';
  end if;
end
$$;

-- Why a record's content is not in the program's shape, or null: a branch id
-- that is a path step, an attachment key with blanks around it, or two entries
-- of one list with the same id (another member's entry would be taken over by
-- its id wherever lists merge entry by entry). What the stored record holds
-- already is not the writer's to repair: an unchanged record, an attachment
-- stored as it is and an id the stored list held twice pass.
create function private.record_shape_refusal(p_payload jsonb, p_stored jsonb) returns text
language plpgsql immutable
set search_path = ''
as $$
begin
  if jsonb_typeof(p_payload) is distinct from 'object' or p_payload = p_stored then
    return null;
  end if;
  if exists (select 1 from unnest(array['branchId', 'fromBranchId', 'toBranchId']) f(name)
             where jsonb_typeof(p_payload -> f.name) = 'string' and private.id_is_path_step(p_payload ->> f.name)) then
    return 'Şube kimliği "." veya ".." olamaz';
  end if;
  if jsonb_typeof(p_payload -> 'attachments') = 'array' and exists (
    select 1 from jsonb_array_elements(p_payload -> 'attachments') a
    where jsonb_typeof(a.value -> 'storageObjectKey') = 'string'
      and a.value ->> 'storageObjectKey' <> btrim(a.value ->> 'storageObjectKey', E' \t\n\r')
      and not (jsonb_typeof(p_stored -> 'attachments') = 'array'
               and exists (select 1 from jsonb_array_elements(p_stored -> 'attachments') s where s.value = a.value))) then
    return 'Ek dosyanın bulut anahtarı boşlukla başlayamaz veya bitemez';
  end if;
  if exists (
    with entries as (
      select l.name, btrim(e.value ->> 'id') as id
      from jsonb_each(p_payload) l(name, list)
      cross join lateral jsonb_array_elements(case when jsonb_typeof(l.list) = 'array' then l.list else '[]'::jsonb end) e
      where jsonb_typeof(e.value) = 'object' and jsonb_typeof(e.value -> 'id') = 'string'),
    stored as (
      select l.name, btrim(e.value ->> 'id') as id
      from jsonb_each(case when jsonb_typeof(p_stored) = 'object' then p_stored else '{}'::jsonb end) l(name, list)
      cross join lateral jsonb_array_elements(case when jsonb_typeof(l.list) = 'array' then l.list else '[]'::jsonb end) e
      where jsonb_typeof(e.value) = 'object' and jsonb_typeof(e.value -> 'id') = 'string')
    select 1 from entries n
    group by n.name, n.id
    having count(*) > 1 and (select count(*) from stored s where s.name = n.name and s.id = n.id) < 2) then
    return 'Kayıttaki bir listede aynı kimlikli iki giriş var';
  end if;
  return null;
end
$$;

-- The version rule as before, refusing such content for every procedure that writes.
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
  v_refusal := coalesce(
    private.payload_number_refusal(p_payload),
    private.record_shape_refusal(p_payload, (
      select r.payload from public.salon_records r
      where r.business_id = p_business_id and r.entity_type = p_entity_type and r.record_id = p_record_id)));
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

-- Object names: as before, and no segment a path step once trimmed nor with
-- blanks around it (the program's keys have neither).
create or replace function public.storage_object_allowed(bucket text, key text) returns boolean
language sql stable
set search_path = ''
as $$
  select bucket in ('veterinary-lab-files', 'veterinary-imaging-files')
    and key is not null
    and array_length(string_to_array(key, '/'), 1) >= 2
    and not exists (select 1 from unnest(string_to_array(key, '/')) s(segment)
                    where s.segment = '' or btrim(s.segment) in ('.', '..') or s.segment ~ '^\s|\s$')
    and key !~ '[[:cntrl:]\\]'
    and key !~* '%2e'
    and private.is_active_member(split_part(key, '/', 1))
$$;

-- Stock transfers -------------------------------------------------------------------
-- Every test is on a status known to be one of the transfer's states: a write
-- without one, or with another, is refused on every path. A transfer is
-- created as requested for the requesting branch; a live one keeps its route
-- and lines, may be cancelled while requested and is otherwise written only as
-- it stands (a note); shipping and receiving go through
-- apply_stock_transfer_transition_v2, which moves the stock with them. Only a
-- waiting or cancelled transfer may be deleted.
create or replace function private.stock_transfer_refusal(
  p_profile public.business_user_profiles, p_stored public.salon_records, p_payload jsonb, p_deleted boolean
) returns text
language plpgsql stable
set search_path = ''
as $$
declare
  c_states constant text[] := array['requested', 'inTransit', 'received', 'cancelled'];
  v_live boolean := p_stored.record_id is not null and p_stored.deleted_at is null;
  v_old text := case when v_live and jsonb_typeof(p_stored.payload -> 'status') = 'string'
                     then p_stored.payload ->> 'status' end;
  v_new text := case when jsonb_typeof(p_payload -> 'status') = 'string' then p_payload ->> 'status' end;
  v_old_known boolean := coalesce(v_old = any (c_states), false);
  v_new_known boolean := coalesce(v_new = any (c_states), false);
begin
  if v_live and p_payload = p_stored.payload and not p_deleted then
    return null;
  end if;
  if not v_new_known then
    return 'Stok transferinin durumu geçersiz';
  end if;
  if p_deleted then
    if v_live and not coalesce(v_old in ('requested', 'cancelled'), false) then
      return case when v_old_known then 'Sevk edilmiş stok transferi silinemez'
                  else 'Durumu geçersiz stok transferi silinemez' end;
    end if;
    return null;
  end if;

  if not v_live then
    if v_new <> 'requested' then
      return 'Stok transferi yalnızca talep olarak oluşturulabilir';
    end if;
    if private.stock_branch(p_payload ->> 'fromBranchId') = private.stock_branch(p_payload ->> 'toBranchId') then
      return 'Kaynak ve talep eden mağaza farklı olmalıdır';
    end if;
    if not coalesce(private.stock_transfer_lines_ok(p_payload -> 'lines'), false) then
      return 'Talep miktarı sıfırdan büyük ve en fazla 1.000.000.000.000 olmalıdır';
    end if;
    if not coalesce(private.record_write_allowed(p_profile, 'branchStockBalances',
                                                 jsonb_build_object('branchId', p_payload ->> 'toBranchId')), false) then
      return 'Yalnızca yetkili olduğunuz mağaza adına stok isteyebilirsiniz';
    end if;
    return null;
  end if;

  if not v_old_known then
    return 'Durumu geçersiz stok transferi değiştirilemez';
  end if;
  if private.stock_branch(p_stored.payload ->> 'fromBranchId') <> private.stock_branch(p_payload ->> 'fromBranchId')
     or private.stock_branch(p_stored.payload ->> 'toBranchId') <> private.stock_branch(p_payload ->> 'toBranchId')
     or private.stock_transfer_line_pairs(p_stored.payload -> 'lines')
        is distinct from private.stock_transfer_line_pairs(p_payload -> 'lines') then
    return 'Stok transferinin mağazaları ve ürünleri değiştirilemez';
  end if;
  if v_new = v_old or (v_old = 'requested' and v_new = 'cancelled') then
    return null;
  end if;
  if v_new in ('inTransit', 'received') then
    return 'Stok transferi yalnızca sevk ve teslim işlemiyle ilerler';
  end if;
  return 'Stok transferinin durumu bu şekilde değiştirilemez';
end
$$;

-- Grants --------------------------------------------------------------------------

revoke all on function private.id_is_path_step(text), private.record_shape_refusal(jsonb, jsonb) from public;
grant execute on function private.id_is_path_step(text), private.record_shape_refusal(jsonb, jsonb) to service_role;
