-- Online booking requests hold customers' names and phone numbers. A member
-- reads one only when he may write the appointment it becomes (same branch and
-- staff rule as the record writes); the import on other logins would only make
-- appointments their uploads are refused for.
create function private.booking_request_readable(
  p_business_id text, p_branch_id text, p_staff_id text
) returns boolean
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_profile public.business_user_profiles := private.member_profile(auth.uid(), p_business_id);
begin
  if v_profile.auth_user_id is null then
    return false;
  end if;
  return coalesce(private.record_write_allowed(
    v_profile, 'appointments',
    jsonb_build_object('branchId', coalesce(p_branch_id, ''), 'staffId', coalesce(p_staff_id, ''))), false);
end
$$;
revoke all on function private.booking_request_readable(text, text, text) from public, anon;
grant execute on function private.booking_request_readable(text, text, text) to authenticated, service_role;

drop policy booking_requests_members on public.booking_requests;
create policy booking_requests_members on public.booking_requests
  for select to authenticated
  using (private.booking_request_readable(business_id, branch_record_id, staff_record_id));

-- Nothing to cancel is the caller's mistake, answered 400 like the other
-- refusals (P0002 is answered as a server error).
create or replace function public.cancel_current_account_deletion_request() returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  update public.account_deletion_requests r
  set status = 'cancelled', cancelled_at = now(), updated_at = now()
  where r.auth_user_id = auth.uid() and r.status = 'pending';
  if not found then
    raise exception 'İptal edilebilecek bekleyen bir silme talebi bulunamadı.' using errcode = 'P0001';
  end if;
  return jsonb_build_object('ok', true, 'status', 'cancelled');
end
$$;
