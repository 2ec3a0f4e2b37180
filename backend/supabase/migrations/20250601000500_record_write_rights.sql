-- Record writes follow the writer's rights. The program uploads only what the
-- signed-in user may change; these are the same rules, so that a login cannot
-- create or change records beyond its permissions and branches by calling the
-- procedure itself. Permission names are matched exactly, as the program does.

-- The permission that lets a login other than the owner write records of the
-- type; null when only the owner may (users and anything unknown).
create function private.record_write_permission(p_entity_type text) returns text
language sql immutable
set search_path = ''
as $$
  select case
    when p_entity_type = 'customers' then 'customersManage'
    when p_entity_type = 'services' then 'servicesManage'
    when p_entity_type in ('staff', 'branches') then 'staffManage'
    when p_entity_type in ('appointments', 'veterinaryExaminations', 'veterinaryVaccinations',
                           'veterinaryLabResults', 'veterinaryImagingRecords', 'veterinaryPrescriptions',
                           'veterinaryHospitalizations', 'veterinarySurgeryRecords', 'veterinaryVitalRecords')
      then 'appointmentsManage'
    when p_entity_type in ('cashEntries', 'cashCategories') then 'cashManage'
    when p_entity_type in ('membershipPlans', 'loyaltyTransactions', 'reminderLogs') then 'engagementManage'
    when p_entity_type in ('stockItems', 'branchStockBalances', 'stockMovements', 'stockTransfers') then 'stockManage'
    when p_entity_type = 'salesTickets' then 'ticketsManage'
    when p_entity_type = 'staffLedgerEntries' then 'staffFinanceManage'
    when p_entity_type in ('suppliers', 'supplierLedgerEntries') then 'suppliersManage'
    when p_entity_type = 'settings' then 'settingsView'
  end
$$;

-- The branches a login works in: those of his linked staff member's stored
-- record; the main branch when he has no staff member or it names none.
create function private.profile_branch_ids(p_profile public.business_user_profiles) returns text[]
language sql stable
set search_path = ''
as $$
  select coalesce(
    (select array_agg(e.value #>> '{}')
     from public.salon_records r,
          jsonb_array_elements(case when jsonb_typeof(r.payload -> 'branchIds') = 'array'
                                    then r.payload -> 'branchIds' else '[]'::jsonb end) e
     where r.business_id = p_profile.business_id and r.entity_type = 'staff'
       and r.record_id = p_profile.linked_staff_id and r.deleted_at is null
       and jsonb_typeof(e.value) <> 'null'),
    array['branch-main'])
$$;

-- A record's branch (blank meaning the main branch) is one of the given ones.
create function private.branch_in(p_branch_id text, p_branches text[]) returns boolean
language sql immutable
set search_path = ''
as $$
  select coalesce(nullif(btrim(coalesce(p_branch_id, ''), E' \t\n\r'), ''), 'branch-main') = any (p_branches)
$$;

-- May the login write this record content? Owners and staff managers write
-- everything their permission covers; others only records of their branches,
-- and veterinary records of their own staff member unless they see all staff.
create function private.record_write_allowed(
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
  if p_entity_type in ('appointments', 'veterinaryExaminations', 'veterinaryVaccinations',
                       'veterinaryLabResults', 'veterinaryImagingRecords', 'veterinaryPrescriptions',
                       'veterinaryHospitalizations', 'veterinarySurgeryRecords', 'veterinaryVitalRecords') then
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

-- The membership and version checks stay in the earlier procedure, kept
-- under another name where only definer code reaches it; the public entry
-- point checks the writer's rights first.
alter function public.upsert_salon_record(text, text, text, integer, jsonb, text, text, boolean)
  rename to upsert_salon_record_checked;
alter function public.upsert_salon_record_checked(text, text, text, integer, jsonb, text, text, boolean)
  set schema private;
revoke all on function private.upsert_salon_record_checked(text, text, text, integer, jsonb, text, text, boolean)
  from public, anon, authenticated;

create function public.upsert_salon_record(
  p_business_id text, p_entity_type text, p_record_id text, p_expected_version integer,
  p_payload jsonb, p_checksum text, p_device_id text, p_deleted boolean default false
) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_profile public.business_user_profiles;
  v_stored jsonb;
begin
  v_profile := private.member_profile(auth.uid(), p_business_id);
  if v_profile.auth_user_id is null then
    raise exception 'Bu işletmenin kayıtlarına erişim yetkiniz yok.' using errcode = '42501';
  end if;

  -- Both the new content and the stored one must be the writer's: a record of
  -- another branch can be neither changed, deleted nor moved into his own.
  -- Malformed calls are left to the checks of the procedure below.
  if jsonb_typeof(p_payload) = 'object' then
    select r.payload into v_stored from public.salon_records r
    where r.business_id = p_business_id and r.entity_type = p_entity_type and r.record_id = p_record_id;
    if not coalesce(private.record_write_allowed(v_profile, p_entity_type, p_payload), false)
       or (v_stored is not null
           and not coalesce(private.record_write_allowed(v_profile, p_entity_type, v_stored), false)) then
      return jsonb_build_object(
        'ok', false,
        'message', 'Bu kaydı değiştirme yetkiniz yok: ' || p_entity_type || '/' || p_record_id);
    end if;
  end if;

  return private.upsert_salon_record_checked(p_business_id, p_entity_type, p_record_id, p_expected_version,
                                             p_payload, p_checksum, p_device_id, p_deleted);
end
$$;
revoke all on function public.upsert_salon_record(text, text, text, integer, jsonb, text, text, boolean)
  from public, anon;
grant execute on function public.upsert_salon_record(text, text, text, integer, jsonb, text, text, boolean)
  to authenticated, service_role;

revoke all on function private.record_write_permission(text),
  private.profile_branch_ids(public.business_user_profiles),
  private.record_write_allowed(public.business_user_profiles, text, jsonb),
  private.branch_in(text, text[]) from public;
grant execute on function private.record_write_permission(text),
  private.profile_branch_ids(public.business_user_profiles),
  private.record_write_allowed(public.business_user_profiles, text, jsonb),
  private.branch_in(text, text[]) to service_role;
