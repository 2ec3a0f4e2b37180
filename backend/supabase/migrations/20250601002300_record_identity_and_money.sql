-- A record is what its key says, and money and stock stay within the rights
-- and the sense of the program's own steps.
--
-- Every device applies a record by the id in its content: a content whose id
-- is missing, not a text or another record's id rewrote that other record on
-- every device. New keys and the branch and staff ids a content names are one
-- segment. A collected ticket's money changes only through the program's
-- collection, closing and refund steps or with the right to correct closed
-- tickets, and a refund never exceeds what was paid; a completed appointment
-- keeps its staff, loyalty mark and links without the right to change
-- completed appointments, but for what the ticket steps and the staff
-- reassignment write. Stock levels are numbers not below 0, one balance per
-- branch and item, movements signed as their type says, and a transfer step
-- moves a balance by its own lines only.
--
-- What the cloud already holds stays usable: an unchanged field is never
-- refused, an existing key is never judged by its shape, and a deletion may
-- send the stored content back as it is.

-- Helpers -------------------------------------------------------------------------

-- A JSON number's value, null for anything else. CASE keeps the cast from
-- running on a value that is not a number.
create function private.json_number(p_value jsonb) returns numeric
language sql immutable
set search_path = ''
as $$
  select case when jsonb_typeof(p_value) = 'number' then p_value::numeric end
$$;

-- A date-time text as a local time, null when it is none.
create function private.json_local_time(p_value jsonb) returns timestamp
language plpgsql immutable
set search_path = ''
as $$
begin
  if jsonb_typeof(p_value) is distinct from 'string'
     or (p_value #>> '{}') !~ '^\d{4}-\d{2}-\d{2}[Tt ]\d{2}:\d{2}(:\d{2}(\.\d{1,9})?)?([Zz]|[+-]\d{2}(:?\d{2})?)?$' then
    return null;
  end if;
  return (p_value #>> '{}')::timestamp;
exception when others then
  return null;
end
$$;

-- Two date-time fields hold the same time: the same JSON (missing is null), or
-- two texts of one time written differently.
create function private.json_same_time(p_a jsonb, p_b jsonb) returns boolean
language sql immutable
set search_path = ''
as $$
  select coalesce(p_a, 'null'::jsonb) = coalesce(p_b, 'null'::jsonb)
      or coalesce(private.json_local_time(p_a) = private.json_local_time(p_b), false)
$$;

-- The sum of the numeric "amount" of a list's entries (payments, refunds).
create function private.json_amount_sum(p_list jsonb) returns numeric
language sql immutable
set search_path = ''
as $$
  select coalesce(sum(private.json_number(e.value -> 'amount')), 0)
  from jsonb_array_elements(case when jsonb_typeof(p_list) = 'array' then p_list else '[]'::jsonb end) e
  where jsonb_typeof(e.value) = 'object'
$$;

-- Ids ---------------------------------------------------------------------------------

-- One segment: no "/", no blank at either end (the Unicode spaces and the
-- zero-width characters a screen does not show included), never "." or ".."
-- as such or as the program cleans a key segment.
create function private.id_segment_ok(p_id text) returns boolean
language sql immutable
set search_path = ''
as $$
  select p_id is not null and p_id <> ''
    and strpos(p_id, '/') = 0
    and p_id !~ '^[\u0009-\u000d\u0020\u0085\u00a0\u1680\u180e\u2000-\u200d\u2028\u2029\u202f\u205f\u2060\u3000\ufeff]'
    and p_id !~ '[\u0009-\u000d\u0020\u0085\u00a0\u1680\u180e\u2000-\u200d\u2028\u2029\u202f\u205f\u2060\u3000\ufeff]$'
    and p_id not in ('.', '..')
    and not private.id_is_path_step(p_id)
$$;

-- A text of blanks only: as the server reads a branch or staff id, none.
create function private.id_blank(p_id text) returns boolean
language sql immutable
set search_path = ''
as $$
  select p_id ~ '^[\u0009-\u000d\u0020\u0085\u00a0\u1680\u180e\u2000-\u200d\u2028\u2029\u202f\u205f\u2060\u3000\ufeff]*$'
$$;

-- The branch and staff ids a content names, where it changes them: each one
-- segment (blank means none).
create function private.record_ids_refusal(p_payload jsonb, p_stored jsonb) returns text
language sql immutable
set search_path = ''
as $$
  select case
    when exists (select 1 from unnest(array['branchId', 'fromBranchId', 'toBranchId']) f(name)
                 where jsonb_typeof(p_payload -> f.name) = 'string' and not private.id_blank(p_payload ->> f.name)
                   and p_payload -> f.name is distinct from p_stored -> f.name
                   and not private.id_segment_ok(p_payload ->> f.name))
         or exists (
               select 1
               from jsonb_array_elements(case when jsonb_typeof(p_payload -> 'branchIds') = 'array'
                                              then p_payload -> 'branchIds' else '[]'::jsonb end) e
               where jsonb_typeof(e.value) = 'string' and not private.id_segment_ok(e.value #>> '{}')
                 and not coalesce(jsonb_typeof(p_stored -> 'branchIds') = 'array'
                                  and p_stored -> 'branchIds' @> jsonb_build_array(e.value), false))
      then 'Şube kimliği tek parça olmalıdır ("/" içeremez, boşlukla başlayıp bitemez, "." veya ".." olamaz)'
    when exists (select 1 from unnest(array['staffId', 'assistantStaffId']) f(name)
                 where jsonb_typeof(p_payload -> f.name) = 'string' and not private.id_blank(p_payload ->> f.name)
                   and p_payload -> f.name is distinct from p_stored -> f.name
                   and not private.id_segment_ok(p_payload ->> f.name))
      then 'Personel kimliği tek parça olmalıdır ("/" içeremez, boşlukla başlayıp bitemez, "." veya ".." olamaz)'
  end
$$;

-- Why a write's content is not the record its key names, or null. The shared
-- settings travel without an id of their own.
create function private.record_identity_refusal(
  p_entity_type text, p_record_id text, p_payload jsonb, p_stored_exists boolean, p_stored jsonb, p_deleted boolean
) returns text
language sql immutable
set search_path = ''
as $$
  select case
    when jsonb_typeof(p_payload) is distinct from 'object' then null  -- refused by the write itself
    when p_deleted and p_stored_exists and p_payload = p_stored then null
    when not p_stored_exists and not private.id_segment_ok(p_record_id)
      then 'Kayıt kimliği tek parça olmalıdır ("/" içeremez, boşlukla başlayıp bitemez, "." veya ".." olamaz)'
    when p_entity_type = 'settings' and not (p_payload ? 'id') then private.record_ids_refusal(p_payload, p_stored)
    when jsonb_typeof(p_payload -> 'id') is distinct from 'string'
      then 'Kayıt içeriğinin kimliği eksik veya metin değil'
    when p_payload ->> 'id' <> p_record_id
      then 'Kayıt içeriğindeki kimlik kaydın anahtarıyla aynı olmalıdır'
    else private.record_ids_refusal(p_payload, p_stored)
  end
$$;

-- Stock -----------------------------------------------------------------------------

-- A stock level (a balance or an item's total): missing reads as 0; a number
-- from just below 0 (the program's rounding tolerance) up to 1e12, or at least
-- the stored level, so that a level already below 0 may rise again.
create function private.stock_level_ok(p_new jsonb, p_old jsonb) returns boolean
language sql immutable
set search_path = ''
as $$
  select p_new is not distinct from p_old
    or coalesce(jsonb_typeof(p_new), 'null') = 'null'
    or coalesce(private.json_number(p_new) <= 1e12
                and (private.json_number(p_new) >= -0.000002 or private.json_number(p_new) >= private.json_number(p_old)),
                false)
$$;

-- Why a stock record's content makes no sense, or null: a level below 0 or
-- not a number, a minimum or price below 0, a second balance of one item in one
-- branch (or one named for another branch), a movement of an unknown type or
-- against its type's sign. `p_stored` is the live stored content (null for
-- none); what it holds already passes.
create function private.stock_record_refusal(
  p_business_id text, p_entity_type text, p_record_id text, p_payload jsonb, p_stored jsonb
) returns text
language plpgsql stable
set search_path = ''
as $$
declare
  v_item text;
  v_branch text;
  v_type text;
  v_quantity numeric;
begin
  if p_entity_type not in ('branchStockBalances', 'stockItems', 'stockMovements')
     or jsonb_typeof(p_payload) is distinct from 'object' or p_payload = p_stored then
    return null;
  end if;

  if p_entity_type in ('branchStockBalances', 'stockItems') then
    if not private.stock_level_ok(p_payload -> 'quantity', p_stored -> 'quantity') then
      return 'Stok miktarı sıfırın altına düşemez ve en fazla 1.000.000.000.000 olabilir';
    end if;
    if exists (select 1 from unnest(case when p_entity_type = 'stockItems'
                                         then array['minimumLevel', 'unitCost', 'salePrice']
                                         else array['minimumLevel'] end) f(name)
               where p_payload -> f.name is distinct from p_stored -> f.name
                 and not private.stock_amount_ok_or_absent(p_payload -> f.name)) then
      return 'Minimum seviye ve fiyatlar 0 ile 1.000.000.000.000 arasında bir sayı olmalıdır';
    end if;
  end if;

  if p_entity_type = 'branchStockBalances' then
    v_item := case when jsonb_typeof(p_payload -> 'stockItemId') = 'string' then p_payload ->> 'stockItemId' end;
    v_branch := private.stock_branch(p_payload ->> 'branchId');
    if v_item is not null
       and (p_stored is null or p_stored -> 'stockItemId' is distinct from p_payload -> 'stockItemId'
            or private.stock_branch(p_stored ->> 'branchId') <> v_branch) then
      -- The program names a balance "branch-stock-<branch>-<item>": such a name is its branch's only.
      if left(p_record_id, 13) = 'branch-stock-' and right(p_record_id, char_length(v_item) + 1) = '-' || v_item
         and p_record_id <> 'branch-stock-' || v_branch || '-' || v_item
         and p_record_id <> 'branch-stock-' || coalesce(p_payload ->> 'branchId', '') || '-' || v_item then
        return 'Stok bakiyesinin kimliği mağazası ve ürünüyle uyuşmuyor';
      end if;
      if exists (select 1 from public.salon_records r
                 where r.business_id = p_business_id and r.entity_type = 'branchStockBalances'
                   and r.record_id <> p_record_id and r.deleted_at is null
                   and r.payload ->> 'stockItemId' = v_item
                   and private.stock_branch(r.payload ->> 'branchId') = v_branch) then
        return 'Bu mağazada bu ürünün stok bakiyesi zaten var';
      end if;
    end if;
  end if;

  if p_entity_type = 'stockMovements' then
    if p_stored is null or p_payload -> 'type' is distinct from p_stored -> 'type'
       or p_payload -> 'quantity' is distinct from p_stored -> 'quantity' then
      v_type := case when jsonb_typeof(p_payload -> 'type') = 'string' then p_payload ->> 'type' end;
      if v_type is null or v_type not in ('stockIn', 'stockOut', 'adjustment') then
        return 'Stok hareketinin türü giriş, çıkış veya düzeltme olmalıdır';
      end if;
      v_quantity := private.json_number(p_payload -> 'quantity');
      if v_quantity is null or abs(v_quantity) > 1e12
         or (v_type = 'adjustment' and v_quantity = 0) or (v_type <> 'adjustment' and v_quantity <= 0) then
        return 'Giriş ve çıkış miktarı sıfırdan büyük, düzeltme miktarı sıfırdan farklı olmalıdır (en fazla 1.000.000.000.000)';
      end if;
    end if;
    if p_payload -> 'unitCostSnapshot' is distinct from p_stored -> 'unitCostSnapshot'
       and not private.stock_amount_ok_or_absent(p_payload -> 'unitCostSnapshot') then
      return 'Minimum seviye ve fiyatlar 0 ile 1.000.000.000.000 arasında bir sayı olmalıdır';
    end if;
  end if;
  return null;
end
$$;

-- The version rule as before; every write of every procedure passes the
-- record's identity and the stock checks here too.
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
  v_stored public.salon_records;
begin
  perform private.check_record_fields(p_entity_type, p_record_id, p_checksum, p_device_id);
  select * into v_stored from public.salon_records r
  where r.business_id = p_business_id and r.entity_type = p_entity_type and r.record_id = p_record_id;
  v_refusal := coalesce(
    private.record_identity_refusal(p_entity_type, p_record_id, p_payload, v_stored.record_id is not null,
                                    v_stored.payload, coalesce(p_deleted, false)),
    private.payload_number_refusal(p_payload),
    private.record_shape_refusal(p_payload, v_stored.payload),
    private.stock_record_refusal(p_business_id, p_entity_type, p_record_id, p_payload,
                                 case when v_stored.deleted_at is null then v_stored.payload end));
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

-- Tickets -------------------------------------------------------------------------------

-- A ticket's status and stock flag as the program reads them: an unknown status
-- is open; a ticket without the flag took its stock when paid.
create function private.ticket_status(p_ticket jsonb) returns text
language sql immutable
set search_path = ''
as $$
  select case when p_ticket ->> 'status' in ('open', 'paid', 'cancelled') then p_ticket ->> 'status' else 'open' end
$$;

create function private.ticket_stock_applied(p_ticket jsonb) returns boolean
language sql immutable
set search_path = ''
as $$
  select case when jsonb_typeof(p_ticket -> 'stockApplied') = 'boolean' then p_ticket -> 'stockApplied' = 'true'::jsonb
              else private.ticket_status(p_ticket) = 'paid' end
$$;

-- A line whose staff member changed follows its appointment, as the staff
-- change of an appointment rewrites it: a service line of an appointment whose
-- stored staff member is the line's new one.
create function private.ticket_line_staff_follows(p_business_id text, p_old jsonb, p_new jsonb) returns boolean
language sql stable
set search_path = ''
as $$
  select not exists (
    select 1
    from jsonb_array_elements(case when jsonb_typeof(p_new) = 'array' then p_new else '[]'::jsonb end)
         with ordinality n(line, i)
    where jsonb_typeof(n.line) = 'object'
      and coalesce(n.line -> 'staffId', 'null'::jsonb)
          is distinct from coalesce(p_old -> (n.i::integer - 1) -> 'staffId', 'null'::jsonb)
      and not coalesce(n.line ->> 'type' = 'service' and jsonb_typeof(n.line -> 'staffId') = 'string'
                       and jsonb_typeof(n.line -> 'appointmentId') = 'string'
                       and exists (select 1 from public.salon_records a
                                   where a.business_id = p_business_id and a.entity_type = 'appointments'
                                     and a.record_id = n.line ->> 'appointmentId' and a.deleted_at is null
                                     and a.payload -> 'staffId' = n.line -> 'staffId'), false))
$$;

-- Refunds are what the refund of a direct sale makes, whoever writes them and
-- on a new ticket too: one refund added to a paid direct sale, which it
-- cancels, its payments unchanged, above 0 and all refunds together not above
-- what was paid. Refunds stored as they are pass.
create function private.ticket_refund_refusal(p_old jsonb, p_new jsonb) returns text
language plpgsql immutable
set search_path = ''
as $$
declare
  v_old jsonb := case when jsonb_typeof(p_old -> 'refunds') = 'array' then p_old -> 'refunds' else '[]'::jsonb end;
  v_new jsonb := case when jsonb_typeof(p_new -> 'refunds') = 'array' then p_new -> 'refunds' else '[]'::jsonb end;
begin
  if coalesce(jsonb_typeof(p_new -> 'refunds'), 'null') not in ('array', 'null') then
    return 'Adisyonun iade listesi geçersiz';
  end if;
  if v_new = v_old then
    return null;
  end if;
  if jsonb_array_length(v_new) <> jsonb_array_length(v_old) + 1 or not private.json_array_starts_with(v_new, v_old) then
    return 'Adisyonun iadeleri değiştirilemez; iade, tamamlanmış direkt satışa bir kez eklenir';
  end if;
  if p_new ->> 'origin' is distinct from 'directSale'
     or (p_old is not null and p_old ->> 'origin' is distinct from 'directSale') then
    return 'İade yalnızca direkt satışa yapılabilir';
  end if;
  if private.ticket_status(p_new) <> 'cancelled' or (p_old is not null and private.ticket_status(p_old) <> 'paid') then
    return 'Yalnızca tamamlanmış direkt satış iade edilebilir';
  end if;
  if p_old is not null
     and not (private.json_array_starts_with(p_new -> 'payments', p_old -> 'payments')
              and private.json_array_len(p_new -> 'payments') = private.json_array_len(p_old -> 'payments')) then
    return 'İade edilen satışın tahsilatları değiştirilemez';
  end if;
  if not coalesce(private.json_number(v_new -> -1 -> 'amount') > 0, false) then
    return 'İade tutarı sıfırdan büyük olmalıdır';
  end if;
  if private.json_amount_sum(v_new) > private.json_amount_sum(p_new -> 'payments') + 0.009 then
    return 'İade tutarı tahsil edilen tutarı aşamaz';
  end if;
  return null;
end
$$;

-- What a collected ticket may undergo without the right to correct closed
-- tickets, as the program's steps do it. While open: more payments (each above
-- 0), a discount, the payment method of the last payment, its stock taken out,
-- and closing it as paid with its closing time. Paid: the refund of a direct
-- sale (its stock put back). Nothing else of its money: closing time, payment
-- method, discount, payments, stock flag, refunds and lines stay, but for a
-- line's staff member following its appointment. Its other fields stay too.
create function private.ticket_plain_change(p_business_id text, p_old jsonb, p_new jsonb) returns boolean
language plpgsql stable
set search_path = ''
as $$
declare
  c_money constant text[] := array['updatedAt', 'closedAt', 'paymentMethod', 'stockApplied', 'status', 'payments',
                                   'refunds', 'lines', 'discountAmount'];
  v_old_status text := private.ticket_status(p_old);
  v_new_status text := private.ticket_status(p_new);
  v_old_count integer := private.json_array_len(p_old -> 'payments');
  v_new_count integer := private.json_array_len(p_new -> 'payments');
  v_discount_kept boolean := coalesce(p_old -> 'discountAmount', '0'::jsonb) = coalesce(p_new -> 'discountAmount', '0'::jsonb);
  v_method_kept boolean := coalesce(p_old -> 'paymentMethod', '"Nakit"'::jsonb)
                           = coalesce(p_new -> 'paymentMethod', '"Nakit"'::jsonb);
  v_closed_kept boolean := private.json_same_time(p_old -> 'closedAt', p_new -> 'closedAt');
  v_refunds_kept boolean := private.json_array_len(p_new -> 'refunds') = private.json_array_len(p_old -> 'refunds');
  v_plain boolean;
begin
  if (p_old - c_money) is distinct from (p_new - c_money)
     or private.ticket_lines_without_staff(p_old -> 'lines') is distinct from private.ticket_lines_without_staff(p_new -> 'lines')
     or not private.ticket_line_staff_follows(p_business_id, p_old -> 'lines', p_new -> 'lines')
     or not private.json_array_starts_with(p_new -> 'payments', p_old -> 'payments') then
    return false;
  end if;

  if v_old_status = 'open' then
    v_plain := v_new_status in ('open', 'paid') and v_refunds_kept
      and (v_new_count = v_old_count or not exists (
        select 1
        from jsonb_array_elements(case when jsonb_typeof(p_new -> 'payments') = 'array' then p_new -> 'payments'
                                       else '[]'::jsonb end) with ordinality e(payment, i)
        where e.i > v_old_count
          and not coalesce(private.json_number(e.payment -> 'amount') > 0
                           and private.json_number(e.payment -> 'amount') <= 1e12, false)))
      and (v_discount_kept or coalesce(private.json_number(p_new -> 'discountAmount') >= 0, false))
      and (v_method_kept
           or (v_new_count > v_old_count
               and p_new -> 'paymentMethod' is not distinct from p_new -> 'payments' -> -1 -> 'paymentMethod'))
      and (private.ticket_stock_applied(p_new) or not private.ticket_stock_applied(p_old))
      and (v_new_status = 'paid' or v_closed_kept);
  elsif v_old_status = 'paid' and v_new_status = 'cancelled' then
    v_plain := p_old ->> 'origin' = 'directSale'
      and private.json_array_len(p_new -> 'refunds') = private.json_array_len(p_old -> 'refunds') + 1
      and v_new_count = v_old_count and v_discount_kept and v_method_kept and v_closed_kept
      and (private.ticket_stock_applied(p_old) or not private.ticket_stock_applied(p_new));
  else
    v_plain := v_new_status = v_old_status and v_new_count = v_old_count and v_discount_kept and v_method_kept
      and v_closed_kept and v_refunds_kept
      and private.ticket_stock_applied(p_new) = private.ticket_stock_applied(p_old);
  end if;
  return coalesce(v_plain, false);
end
$$;

-- As before, with the refunds checked for everyone and a collected ticket's
-- money kept to the program's steps for those who may not correct it.
create or replace function private.record_state_refusal(
  p_profile public.business_user_profiles, p_entity_type text, p_stored public.salon_records,
  p_payload jsonb, p_deleted boolean
) returns text
language plpgsql stable
set search_path = ''
as $$
declare
  v_old jsonb := p_stored.payload;
  v_deleting boolean;
  v_refusal text;
begin
  if p_entity_type = 'salesTickets' then
    v_refusal := private.ticket_refund_refusal(v_old, p_payload);
    if v_refusal is not null then
      return v_refusal;
    end if;
  end if;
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
  if ((p_stored.deleted_at is not null and not p_deleted)
      or not private.ticket_plain_change(p_profile.business_id, v_old, p_payload))
     and not private.holds_state_right(p_profile, 'ticketsClosedEdit') then
    return 'Tahsilat yapılmış adisyon düzenleme yetkiniz yok';
  end if;
  return null;
end
$$;

-- Completed appointments ------------------------------------------------------------

-- May the staff member take over the appointment, as the staff change of the
-- program allows it: a live, active staff member who performs its service in
-- its branch.
create function private.staff_serves_appointment(p_business_id text, p_staff jsonb, p_appointment jsonb)
returns boolean
language sql stable
set search_path = ''
as $$
  select coalesce(jsonb_typeof(p_staff) = 'string', false) and exists (
    select 1 from public.salon_records r
    where r.business_id = p_business_id and r.entity_type = 'staff' and r.record_id = p_staff #>> '{}'
      and r.deleted_at is null
      and coalesce(r.payload -> 'isActive', 'true'::jsonb) <> 'false'::jsonb
      and exists (select 1
                  from jsonb_array_elements(case when jsonb_typeof(r.payload -> 'serviceIds') = 'array'
                                                 then r.payload -> 'serviceIds' else '[]'::jsonb end) s
                  where private.element_text(s.value) = p_appointment ->> 'serviceId')
      and private.branch_or_main(p_appointment ->> 'branchId') = any (
            case when jsonb_typeof(r.payload -> 'branchIds') = 'array' and jsonb_array_length(r.payload -> 'branchIds') > 0
                 then array(select private.branch_or_main(private.element_text(e.value))
                            from jsonb_array_elements(r.payload -> 'branchIds') e)
                 else array['branch-main'] end))
$$;

-- Without the right to change completed appointments, a completed appointment
-- keeps its booking, its price and costing (but through its ticket), its loyalty
-- mark once set (but through a correction or deletion of its ticket), its staff
-- member (but for another one who may take it, as the program's staff change
-- does) and every other field of its own or unknown to the program; its notes
-- and reminder time stay open.
create function private.completed_appointment_change_refusal(
  p_profile public.business_user_profiles, p_old jsonb, p_new jsonb
) returns text
language plpgsql stable
set search_path = ''
as $$
declare
  c_known constant text[] := array['id', 'businessId', 'branchId', 'customerId', 'serviceId', 'staffId', 'startAt',
    'durationMinutes', 'price', 'priceSource', 'status', 'notes', 'reminderSentAt', 'loyaltyAwarded',
    'costCalculated', 'materialCost', 'laborCost', 'costWarning', 'costLines', 'createdByUserId', 'createdByName',
    'createdAt', 'updatedAt'];
  c_kept constant text[] := array['id', 'businessId', 'branchId', 'createdByUserId', 'createdByName', 'createdAt'];
begin
  if p_old ->> 'status' is distinct from 'completed' or p_new ->> 'status' is distinct from 'completed'
     or private.holds_state_right(p_profile, 'appointmentsCompletedEdit') then
    return null;
  end if;
  if exists (select 1 from unnest(array['startAt', 'durationMinutes', 'serviceId', 'customerId']) f
             where p_old -> f is distinct from p_new -> f) then
    return 'Tamamlanmış randevunun tarihi, süresi, hizmeti veya müşterisi değiştirilemez';
  end if;
  if not (private.holds_state_right(p_profile, 'ticketsManage')
          or p_profile.permissions && array['ticketsClosedEdit', 'ticketsClosedDelete'])
     and exists (select 1 from unnest(array['price', 'priceSource', 'costLines', 'materialCost', 'laborCost',
                                            'costCalculated', 'costWarning']) f
                 where p_old -> f is distinct from p_new -> f) then
    return 'Tamamlanmış randevunun fiyatını düzenleme yetkiniz yok';
  end if;
  if p_old -> 'staffId' is distinct from p_new -> 'staffId'
     and not private.staff_serves_appointment(p_profile.business_id, p_new -> 'staffId', p_new) then
    return 'Tamamlanmış randevu yalnızca hizmetini bu mağazada veren aktif bir personele aktarılabilir';
  end if;
  if coalesce(p_old -> 'loyaltyAwarded' = 'true'::jsonb, false) and not coalesce(p_new -> 'loyaltyAwarded' = 'true'::jsonb, false)
     and not (private.holds_state_right(p_profile, 'ticketsClosedEdit')
              or private.holds_state_right(p_profile, 'ticketsClosedDelete')) then
    return 'Tamamlanmış randevunun sadakat puanını geri alma yetkiniz yok';
  end if;
  if exists (select 1 from unnest(c_kept) f where p_old ? f and p_old -> f is distinct from p_new -> f)
     or exists (select 1 from jsonb_each(p_new) e
                where not (e.key = any (c_known)) and e.value is distinct from p_old -> e.key
                  and e.value not in ('null'::jsonb, '""'::jsonb, 'false'::jsonb, '0'::jsonb, '[]'::jsonb, '{}'::jsonb)) then
    return 'Tamamlanmış randevunun bilgilerini değiştirme yetkiniz yok';
  end if;
  return null;
end
$$;

-- The record write ---------------------------------------------------------------------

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

  -- Malformed calls are left to the checks of the procedure below. The stored
  -- record stays locked, so that the checks see the state the write replaces.
  if jsonb_typeof(p_payload) = 'object' then
    select * into v_stored from public.salon_records r
    where r.business_id = p_business_id and r.entity_type = p_entity_type and r.record_id = p_record_id
    for update;
    v_refusal := private.record_identity_refusal(p_entity_type, p_record_id, p_payload, v_stored.record_id is not null,
                                                 v_stored.payload, coalesce(p_deleted, false));
    if v_refusal is not null then
      return jsonb_build_object('ok', false, 'message', v_refusal || ': ' || p_entity_type || '/' || p_record_id);
    end if;
    -- Both the new content and the stored one must be the writer's: a record of
    -- another branch can be neither changed, deleted nor moved into his own.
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
           then private.completed_appointment_change_refusal(v_profile, v_stored.payload, p_payload) end,
      case when p_entity_type = 'stockTransfers'
           then private.stock_transfer_refusal(v_profile, v_stored, p_payload, coalesce(p_deleted, false)) end,
      private.attachments_refusal(p_business_id, p_entity_type, p_record_id, p_payload, v_stored.payload),
      private.stock_record_refusal(p_business_id, p_entity_type, p_record_id, p_payload,
                                   case when v_stored.deleted_at is null then v_stored.payload end));
    if v_refusal is not null then
      return jsonb_build_object('ok', false, 'message', v_refusal || ': ' || p_entity_type || '/' || p_record_id);
    end if;
  end if;

  return private.upsert_salon_record_checked(p_business_id, p_entity_type, p_record_id, p_expected_version,
                                             p_payload, p_checksum, p_device_id, p_deleted);
end
$$;

-- Stock transfer steps ------------------------------------------------------------------
-- As before, and every record the step writes is the one its key names; a
-- step moves the balance of its branch by the quantity of the transfer's lines
-- of each item, from the stored balance (0 for none), with a movement of that
-- quantity, and makes no second balance of an item in a branch.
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
  v_stored_record public.salon_records;
  v_stored_payload jsonb;
  v_line jsonb;
  v_group record;
  v_change jsonb;
  v_payload jsonb;
  v_record_id text;
  v_item_id text;
  v_key text;
  v_moved numeric;
  v_level numeric;
  v_refusal text;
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
     or jsonb_typeof(p_transfer_payload -> 'id') is distinct from 'string'
     or p_transfer_payload ->> 'id' <> p_transfer_id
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
         or jsonb_typeof(v_change -> 'payload' -> 'id') is distinct from 'string'
         or v_change -> 'payload' ->> 'id' <> v_change ->> 'recordId'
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
      select * into v_stored_record from public.salon_records r
      where r.business_id = p_business_id and r.entity_type = v_group.entity_type and r.record_id = v_record_id;
      v_stored_payload := v_stored_record.payload;
      if not coalesce(private.record_write_allowed(v_profile, v_group.entity_type, v_payload), false)
         or (v_stored_payload is not null
             and (not coalesce(private.record_write_allowed(v_profile, v_group.entity_type, v_stored_payload), false)
                  or (v_group.entity_type <> 'stockItems'
                      and (private.stock_branch(v_stored_payload ->> 'branchId') <> v_step_branch
                           or v_stored_payload ->> 'stockItemId' is distinct from v_item_id)))) then
        return jsonb_build_object('ok', false, 'message', 'Bu kaydı değiştirme yetkiniz yok: ' || v_key);
      end if;

      -- The step moves its branch's stock by its own lines and nothing else.
      v_moved := (select sum((l.value ->> 'quantity')::numeric)
                  from jsonb_array_elements(p_transfer_payload -> 'lines') l
                  where l.value ->> 'stockItemId' = v_item_id);
      if v_group.entity_type = 'stockMovements'
         and abs((v_payload ->> 'quantity')::numeric - v_moved) > 0.000001 then
        return jsonb_build_object('ok', false, 'message',
          'Stok transferi hareketi talepteki miktar kadar olmalıdır: ' || v_key);
      end if;
      if v_group.entity_type = 'branchStockBalances' then
        v_level := case when v_stored_record.deleted_at is null
                        then coalesce(private.json_number(v_stored_payload -> 'quantity'), 0) else 0 end
                   + case when p_action = 'ship' then -v_moved else v_moved end;
        if abs((v_payload ->> 'quantity')::numeric - v_level) > greatest(0.000001, abs(v_level) * 1e-12) then
          return jsonb_build_object('ok', false, 'message',
            'Stok transferi bakiyeyi yalnızca talepteki miktar kadar değiştirebilir: ' || v_key);
        end if;
      end if;
      v_refusal := private.stock_record_refusal(p_business_id, v_group.entity_type, v_record_id, v_payload,
                     case when v_stored_record.deleted_at is null then v_stored_payload end);
      if v_refusal is not null then
        return jsonb_build_object('ok', false, 'message', v_refusal || ': ' || v_key);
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

-- Grants --------------------------------------------------------------------------

-- The helpers above serve the procedures only.
do $$
declare
  v_function regprocedure;
begin
  foreach v_function in array array[
    'private.json_number(jsonb)',
    'private.json_local_time(jsonb)',
    'private.json_same_time(jsonb, jsonb)',
    'private.json_amount_sum(jsonb)',
    'private.id_segment_ok(text)',
    'private.id_blank(text)',
    'private.record_ids_refusal(jsonb, jsonb)',
    'private.record_identity_refusal(text, text, jsonb, boolean, jsonb, boolean)',
    'private.stock_level_ok(jsonb, jsonb)',
    'private.stock_record_refusal(text, text, text, jsonb, jsonb)',
    'private.ticket_status(jsonb)',
    'private.ticket_stock_applied(jsonb)',
    'private.ticket_line_staff_follows(text, jsonb, jsonb)',
    'private.ticket_refund_refusal(jsonb, jsonb)',
    'private.ticket_plain_change(text, jsonb, jsonb)',
    'private.staff_serves_appointment(text, jsonb, jsonb)',
    'private.completed_appointment_change_refusal(public.business_user_profiles, jsonb, jsonb)'
  ]::regprocedure[] loop
    execute format('revoke all on function %s from public', v_function);
    execute format('grant execute on function %s to service_role', v_function);
  end loop;
end
$$;
