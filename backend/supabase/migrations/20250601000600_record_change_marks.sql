-- A change mark per business, so that a device can ask cheaply whether
-- anything changed since it last looked and then read only the rows written
-- after that.
--
-- Every write of a record takes the next number of its business's counter
-- and stores it in the row's change_seq. Taking the number updates the
-- business's counter row, which stays locked until the writing transaction
-- ends; the next writer of the same business waits for it. So within a
-- business the numbers are handed out in commit order: when a reader sees a
-- row with number n, every row numbered below n is already committed and in
-- its view, and no transaction can still commit a number at or below the
-- counter the reader saw. A device that read everything up to n never
-- misses a write it did not see. Writes of one business are serialised by
-- this; they are small and a clinic writes few at a time.

create table private.record_change_marks (
  business_id text primary key references public.businesses (id) on delete cascade,
  mark bigint not null default 0
);
revoke all on table private.record_change_marks from public, anon, authenticated;

-- Rows written before this have number 0: a device without a mark reads all.
alter table public.salon_records add column change_seq bigint not null default 0;
create index salon_records_business_change_seq on public.salon_records (business_id, change_seq);

create function private.take_record_change_seq() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  insert into private.record_change_marks as m (business_id, mark)
  values (new.business_id, 1)
  on conflict (business_id) do update set mark = m.mark + 1
  returning m.mark into new.change_seq;
  return new;
end
$$;
revoke all on function private.take_record_change_seq() from public;

create trigger salon_records_change_seq
  before insert or update on public.salon_records
  for each row execute function private.take_record_change_seq();

-- The business's change mark: the number of its last committed record write
-- (0 before any). Members only.
create function public.salon_record_change_mark(p_business_id text) returns bigint
language plpgsql stable security definer
set search_path = ''
as $$
begin
  if not private.is_active_member(p_business_id) then
    raise exception 'Bu işletmenin kayıtlarına erişim yetkiniz yok.' using errcode = '42501';
  end if;
  return coalesce((select m.mark from private.record_change_marks m where m.business_id = p_business_id), 0);
end
$$;
revoke all on function public.salon_record_change_mark(text) from public, anon;
grant execute on function public.salon_record_change_mark(text) to authenticated, service_role;
