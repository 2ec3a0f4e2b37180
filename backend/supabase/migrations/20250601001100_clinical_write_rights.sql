-- Clinical record writes follow the program's clinical operations. A login
-- that does not see every staff member's records writes only records of his
-- own staff member: the record's staff member, a surgery's assistant and the
-- staff member of every new care entry of a hospital stay are his own or
-- none. A record without a staff member may be written as new content (the
-- program lets such a login leave the staff member blank), but a stored one
-- is not his to change, as the program never shows it to him. Managing staff
-- no longer lifts this rule for clinical records; it still lifts the branch
-- limit, as the program gives such a login every branch.

create function private.clinical_entity(p_entity_type text) returns boolean
language sql immutable
set search_path = ''
as $$
  select p_entity_type in ('veterinaryExaminations', 'veterinaryVaccinations', 'veterinaryLabResults',
                           'veterinaryImagingRecords', 'veterinaryPrescriptions', 'veterinaryHospitalizations',
                           'veterinarySurgeryRecords', 'veterinaryVitalRecords')
$$;

-- A staff id of a clinical payload, trimmed; '' for none.
create function private.clinical_staff(p_value jsonb) returns text
language sql immutable
set search_path = ''
as $$
  select btrim(coalesce(private.json_text(p_value), ''), E' \t\n\r')
$$;

-- May the login write this clinical content? `p_stored` is the stored payload
-- the content replaces (null for a new record); with `p_stored_check` the
-- content itself is a stored payload, which must name the login's own staff
-- member.
create function private.clinical_write_allowed(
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
  if p_entity_type = 'veterinaryHospitalizations' and jsonb_typeof(p_payload -> 'careEntries') = 'array' then
    -- Entries already stored stay as they are; new ones are the login's own.
    if exists (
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
  end if;
  return true;
end
$$;

-- Every other caller (attachment files, stock transfers, bookings) passes a
-- stored payload: for clinical records that is the stored rule above.
create or replace function private.record_write_allowed(
  p_profile public.business_user_profiles, p_entity_type text, p_payload jsonb
) returns boolean
language plpgsql stable
set search_path = ''
as $$
declare
  v_permission text := private.record_write_permission(p_entity_type);
  v_linked text := p_profile.linked_staff_id;
  v_all_staff boolean := 'appointmentsAllStaff' = any (p_profile.permissions);
  v_branches text[];
  v_stored jsonb;
begin
  if p_profile.auth_user_id is null then
    return false;
  end if;
  if private.clinical_entity(p_entity_type) then
    return private.clinical_write_allowed(p_profile, p_entity_type, p_payload, null, true);
  end if;
  if p_profile.role = 'İşletme sahibi' then
    return true;
  end if;
  if v_permission is null or not (v_permission = any (p_profile.permissions)) then
    return false;
  end if;
  if 'staffManage' = any (p_profile.permissions)
     or p_entity_type in ('services', 'cashCategories', 'membershipPlans', 'stockItems', 'suppliers', 'settings') then
    return true;
  end if;
  if p_payload is null or jsonb_typeof(p_payload) <> 'object' then
    return false;
  end if;

  v_branches := private.profile_branch_ids(p_profile);
  if p_entity_type in ('customers', 'cashEntries', 'salesTickets', 'supplierLedgerEntries', 'stockMovements',
                       'branchStockBalances') then
    return private.branch_in(p_payload ->> 'branchId', v_branches);
  end if;
  if p_entity_type = 'appointments' then
    return private.branch_in(p_payload ->> 'branchId', v_branches)
      and (v_all_staff or coalesce(v_linked = p_payload ->> 'staffId', false));
  end if;
  if p_entity_type = 'staffLedgerEntries' then
    return private.branch_in(p_payload ->> 'branchId', v_branches)
      and (p_profile.role <> 'Personel' or coalesce(v_linked = p_payload ->> 'staffId', false));
  end if;
  if p_entity_type = 'stockTransfers' then
    return private.branch_in(p_payload ->> 'fromBranchId', v_branches)
      or private.branch_in(p_payload ->> 'toBranchId', v_branches);
  end if;
  if p_entity_type in ('loyaltyTransactions', 'reminderLogs') then
    -- Through the customer (or, for a reminder, the appointment) it belongs to.
    if p_entity_type = 'reminderLogs' then
      select r.payload into v_stored from public.salon_records r
      where r.business_id = p_profile.business_id and r.entity_type = 'appointments'
        and r.record_id = coalesce(p_payload ->> 'appointmentId', '') and r.deleted_at is null;
      if v_stored is not null and private.branch_in(v_stored ->> 'branchId', v_branches)
         and (v_all_staff or coalesce(v_linked = v_stored ->> 'staffId', false)) then
        return true;
      end if;
    end if;
    select r.payload into v_stored from public.salon_records r
    where r.business_id = p_profile.business_id and r.entity_type = 'customers'
      and r.record_id = coalesce(p_payload ->> 'customerId', '') and r.deleted_at is null;
    return v_stored is not null and private.branch_in(v_stored ->> 'branchId', v_branches);
  end if;
  -- staff and branches need staffManage, answered above.
  return false;
end
$$;

-- The content a write sends: clinical records by the rule for new content,
-- everything else as before.
create function private.record_content_allowed(
  p_profile public.business_user_profiles, p_entity_type text, p_payload jsonb, p_stored jsonb
) returns boolean
language sql stable
set search_path = ''
as $$
  select case when private.clinical_entity(p_entity_type)
              then private.clinical_write_allowed(p_profile, p_entity_type, p_payload, p_stored, false)
              else private.record_write_allowed(p_profile, p_entity_type, p_payload) end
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
    if not coalesce(private.record_content_allowed(v_profile, p_entity_type, p_payload, v_stored.payload), false)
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

revoke all on function private.clinical_entity(text),
  private.clinical_staff(jsonb),
  private.clinical_write_allowed(public.business_user_profiles, text, jsonb, jsonb, boolean),
  private.record_content_allowed(public.business_user_profiles, text, jsonb, jsonb) from public;
grant execute on function private.clinical_entity(text),
  private.clinical_staff(jsonb),
  private.clinical_write_allowed(public.business_user_profiles, text, jsonb, jsonb, boolean),
  private.record_content_allowed(public.business_user_profiles, text, jsonb, jsonb) to service_role;
