-- A stock transfer step follows the same rights as single record writes and
-- the transfer's own life: the step's branch must be the login's (the
-- source for a shipment, the requesting branch for a receipt), every balance
-- and movement it writes lies in that branch, a transfer moves
-- requested -> inTransit -> received only, between two different branches,
-- and every quantity is a finite number within the program's bounds.

-- Blank branch ids mean the main branch, as in private.branch_in.
create function private.stock_branch(p_branch_id text) returns text
language sql immutable
set search_path = ''
as $$
  select coalesce(nullif(btrim(coalesce(p_branch_id, ''), E' \t\n\r'), ''), 'branch-main')
$$;

-- A JSON number from p_floor up to 1e12, the largest amount the program
-- takes. Strings ("NaN", "Infinity"), objects and anything else are refused.
-- CASE keeps the cast from running on a value that is not a number.
create function private.stock_amount_ok(p_value jsonb, p_floor numeric) returns boolean
language sql immutable
set search_path = ''
as $$
  select case when jsonb_typeof(p_value) = 'number' then p_value::numeric between p_floor and 1e12 else false end
$$;

-- A quantity that moves: above 0, up to the same bound.
create function private.stock_quantity_ok(p_value jsonb) returns boolean
language sql immutable
set search_path = ''
as $$
  select case when jsonb_typeof(p_value) = 'number' then p_value::numeric > 0 and p_value::numeric <= 1e12 else false end
$$;

-- An expected version: a whole number that fits the version column.
create function private.stock_version_ok(p_value jsonb) returns boolean
language sql immutable
set search_path = ''
as $$
  select case when jsonb_typeof(p_value) = 'number'
              then p_value::numeric between 0 and 2147483647 and p_value::numeric = trunc(p_value::numeric)
              else false end
$$;

-- Optional amounts (minimum levels, costs) may be left out but not malformed.
create function private.stock_amount_ok_or_absent(p_value jsonb) returns boolean
language sql immutable
set search_path = ''
as $$
  select p_value is null or jsonb_typeof(p_value) = 'null' or private.stock_amount_ok(p_value, 0)
$$;

-- The lines as (item, quantity) pairs in order, to compare a step's transfer
-- with the stored one; numbers compare by value.
create function private.stock_transfer_line_pairs(p_lines jsonb) returns jsonb
language sql immutable
set search_path = ''
as $$
  select case when jsonb_typeof(p_lines) = 'array' then
    coalesce((select jsonb_agg(jsonb_build_array(l.value -> 'stockItemId', l.value -> 'quantity') order by l.ord)
              from jsonb_array_elements(p_lines) with ordinality as l(value, ord)), '[]'::jsonb)
  end
$$;

create or replace function public.apply_stock_transfer_transition_v2(
  p_business_id text, p_action text, p_transfer_id text, p_expected_transfer_version integer,
  p_transfer_payload jsonb, p_transfer_checksum text, p_balance_changes jsonb,
  p_movement_changes jsonb, p_stock_item_changes jsonb, p_device_id text
) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  -- A shipment may take up to 0.000001 more than the source holds (the
  -- program's rounding tolerance); twice that covers binary-fraction noise.
  c_floor constant numeric := -0.000002;
  c_max_id constant integer := 255;
  v_uid uuid := auth.uid();
  v_profile public.business_user_profiles;
  v_prior text;
  v_next text;
  v_movement_prefix text;
  v_movement_type text;
  v_step_refusal text;
  v_from text;
  v_to text;
  v_step_branch text;
  v_items text[];
  v_stored public.salon_records;
  v_stored_payload jsonb;
  v_line jsonb;
  v_group record;
  v_change jsonb;
  v_payload jsonb;
  v_record_id text;
  v_item_id text;
  v_key text;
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
    v_movement_type := 'stockOut'; v_step_refusal := 'Bu talebin kaynak mağazasında sevk yetkiniz yok.';
  elsif p_action = 'receive' then
    v_prior := 'inTransit'; v_next := 'received'; v_movement_prefix := 'stock-transfer-in:';
    v_movement_type := 'stockIn'; v_step_refusal := 'Bu sevkin hedef mağazasında teslim alma yetkiniz yok.';
  else
    return jsonb_build_object('ok', false, 'message', 'Geçersiz stok transferi adımı.');
  end if;

  if coalesce(btrim(p_transfer_id), '') = '' or char_length(p_transfer_id) > c_max_id
     or p_transfer_payload is null or jsonb_typeof(p_transfer_payload) <> 'object'
     or coalesce(p_transfer_payload ->> 'id', p_transfer_id) <> p_transfer_id
     or p_transfer_payload ->> 'status' is distinct from v_next
     or jsonb_typeof(p_transfer_payload -> 'lines') is distinct from 'array'
     or jsonb_array_length(p_transfer_payload -> 'lines') = 0 then
    return jsonb_build_object('ok', false, 'message', 'Stok transferi içeriği geçersiz.');
  end if;

  v_from := private.stock_branch(p_transfer_payload ->> 'fromBranchId');
  v_to := private.stock_branch(p_transfer_payload ->> 'toBranchId');
  if v_from = v_to then
    return jsonb_build_object('ok', false, 'message', 'Kaynak ve talep eden mağaza farklı olmalıdır.');
  end if;
  v_step_branch := case when p_action = 'ship' then v_from else v_to end;

  v_items := '{}';
  for v_line in select value from jsonb_array_elements(p_transfer_payload -> 'lines') loop
    if jsonb_typeof(v_line) <> 'object' or jsonb_typeof(v_line -> 'stockItemId') is distinct from 'string'
       or btrim(v_line ->> 'stockItemId') = '' or char_length(v_line ->> 'stockItemId') > c_max_id then
      return jsonb_build_object('ok', false, 'message', 'Stok transferi içeriği geçersiz.');
    end if;
    if not private.stock_quantity_ok(v_line -> 'quantity')
       or not private.stock_amount_ok_or_absent(v_line -> 'unitCostSnapshot') then
      return jsonb_build_object('ok', false, 'message',
        'Talep miktarı sıfırdan büyük ve en fazla 1.000.000.000.000 olmalıdır.');
    end if;
    if not (v_line ->> 'stockItemId' = any (v_items)) then
      v_items := v_items || (v_line ->> 'stockItemId');
    end if;
  end loop;

  -- The step goes from the stored state only: nothing is shipped that was
  -- never requested, nothing received that was never shipped, nothing moves
  -- after it was received or cancelled, and the route and lines stay.
  select * into v_stored from public.salon_records r
  where r.business_id = p_business_id and r.entity_type = 'stockTransfers' and r.record_id = p_transfer_id;
  if v_stored.record_id is null or v_stored.deleted_at is not null then
    return jsonb_build_object('ok', false, 'message', 'Stok talep belgesi sunucuda bulunamadı.');
  end if;
  if v_stored.payload ->> 'status' is distinct from v_prior then
    return jsonb_build_object('ok', false, 'conflict', true,
                              'message', 'Stok talebinin durumu sunucuda değişmiş.');
  end if;
  if private.stock_branch(v_stored.payload ->> 'fromBranchId') <> v_from
     or private.stock_branch(v_stored.payload ->> 'toBranchId') <> v_to
     or private.stock_transfer_line_pairs(v_stored.payload -> 'lines')
        is distinct from private.stock_transfer_line_pairs(p_transfer_payload -> 'lines') then
    return jsonb_build_object('ok', false, 'message', 'Stok talebinin mağazaları veya ürünleri sunucudakiyle uyuşmuyor.');
  end if;

  -- The writer's rights: the transfer as a record, and the step's branch as
  -- the branch of the balances and movements it writes.
  if not coalesce(private.record_write_allowed(v_profile, 'stockTransfers', p_transfer_payload), false)
     or not coalesce(private.record_write_allowed(v_profile, 'stockTransfers', v_stored.payload), false) then
    return jsonb_build_object('ok', false, 'message',
                              'Bu kaydı değiştirme yetkiniz yok: stockTransfers/' || p_transfer_id);
  end if;
  if not coalesce(private.record_write_allowed(v_profile, 'branchStockBalances',
                                               jsonb_build_object('branchId', v_step_branch)), false) then
    return jsonb_build_object('ok', false, 'message', v_step_refusal);
  end if;

  -- The change lists: one balance in the step's branch, one movement of this
  -- step and one item record for every item of the lines, nothing else.
  for v_group in
    select * from (values ('branchStockBalances', p_balance_changes),
                          ('stockMovements', p_movement_changes),
                          ('stockItems', p_stock_item_changes)) as g(entity_type, changes)
  loop
    if v_group.changes is null or jsonb_typeof(v_group.changes) <> 'array'
       or jsonb_array_length(v_group.changes) <> cardinality(v_items) then
      return jsonb_build_object('ok', false, 'message', 'Stok transferi değişiklik listesi geçersiz.');
    end if;
    for v_change in select value from jsonb_array_elements(v_group.changes) loop
      if jsonb_typeof(v_change) <> 'object'
         or jsonb_typeof(v_change -> 'recordId') is distinct from 'string'
         or btrim(v_change ->> 'recordId') = '' or char_length(v_change ->> 'recordId') > c_max_id
         or jsonb_typeof(v_change -> 'payload') is distinct from 'object'
         or coalesce(v_change -> 'payload' ->> 'id', v_change ->> 'recordId') <> v_change ->> 'recordId'
         or not private.stock_version_ok(v_change -> 'expectedVersion') then
        return jsonb_build_object('ok', false, 'message', 'Stok transferi değişiklik listesi geçersiz.');
      end if;
      v_record_id := v_change ->> 'recordId';
      v_payload := v_change -> 'payload';
      v_key := v_group.entity_type || '/' || v_record_id;
      v_item_id := case when v_group.entity_type = 'stockItems' then v_record_id else v_payload ->> 'stockItemId' end;
      if v_item_id is null or not (v_item_id = any (v_items))
         or (v_group.entity_type <> 'stockItems' and private.stock_branch(v_payload ->> 'branchId') <> v_step_branch)
         or (v_group.entity_type = 'stockMovements'
             and (v_record_id <> v_movement_prefix || p_transfer_id || ':' || v_item_id
                  or v_payload ->> 'type' is distinct from v_movement_type)) then
        return jsonb_build_object('ok', false, 'message', 'Stok transferi değişiklik listesi geçersiz: ' || v_key);
      end if;
      if exists (select 1 from jsonb_array_elements(v_group.changes) o
                 where o.value ->> 'recordId' = v_record_id
                    or (v_group.entity_type <> 'stockItems' and o.value -> 'payload' ->> 'stockItemId' = v_item_id)
                 offset 1) then
        return jsonb_build_object('ok', false, 'message', 'Stok transferi değişiklik listesi geçersiz: ' || v_key);
      end if;

      if not (case when v_group.entity_type = 'stockMovements' then private.stock_quantity_ok(v_payload -> 'quantity')
                   else private.stock_amount_ok(v_payload -> 'quantity', c_floor) end)
         or not private.stock_amount_ok_or_absent(v_payload -> 'minimumLevel')
         or not private.stock_amount_ok_or_absent(v_payload -> 'unitCostSnapshot')
         or not private.stock_amount_ok_or_absent(v_payload -> 'unitCost')
         or not private.stock_amount_ok_or_absent(v_payload -> 'salePrice') then
        return jsonb_build_object('ok', false, 'message',
          'Stok miktarı 0 ile 1.000.000.000.000 arasında bir sayı olmalıdır: ' || v_key);
      end if;

      -- The stored record must be the writer's and of the same branch and
      -- item too: a balance of another branch is not taken over by its id.
      select r.payload into v_stored_payload from public.salon_records r
      where r.business_id = p_business_id and r.entity_type = v_group.entity_type and r.record_id = v_record_id;
      if not coalesce(private.record_write_allowed(v_profile, v_group.entity_type, v_payload), false)
         or (v_stored_payload is not null
             and (not coalesce(private.record_write_allowed(v_profile, v_group.entity_type, v_stored_payload), false)
                  or (v_group.entity_type <> 'stockItems'
                      and (private.stock_branch(v_stored_payload ->> 'branchId') <> v_step_branch
                           or v_stored_payload ->> 'stockItemId' is distinct from v_item_id)))) then
        return jsonb_build_object('ok', false, 'message', 'Bu kaydı değiştirme yetkiniz yok: ' || v_key);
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

revoke all on function private.stock_branch(text), private.stock_amount_ok(jsonb, numeric),
  private.stock_quantity_ok(jsonb), private.stock_version_ok(jsonb), private.stock_amount_ok_or_absent(jsonb),
  private.stock_transfer_line_pairs(jsonb) from public;
