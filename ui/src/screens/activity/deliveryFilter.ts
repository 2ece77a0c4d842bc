import type { DeliveryRecord } from '../../native/commands';

export type OutcomeFilter = 'all' | 'delivered' | 'failed' | 'test';

export interface DeliveryFilter {
  /** A slug, or '' for every game. */
  game: string;
  outcome: OutcomeFilter;
}

export const noFilter: DeliveryFilter = { game: '', outcome: 'all' };

function outcomeMatches(delivery: DeliveryRecord, outcome: OutcomeFilter): boolean {
  switch (outcome) {
    case 'all':
      return true;
    case 'delivered':
      return delivery.outcome === 'delivered';
    case 'failed':
      return delivery.outcome !== 'delivered';
    case 'test':
      return delivery.test;
  }
}

export function filterDeliveries(deliveries: readonly DeliveryRecord[], filter: DeliveryFilter): DeliveryRecord[] {
  return deliveries.filter(
    (delivery) => (filter.game === '' || delivery.slug === filter.game) && outcomeMatches(delivery, filter.outcome),
  );
}

/** Every game the list names, running or not, in the order first seen. */
export function gamesIn(deliveries: readonly DeliveryRecord[], running: readonly string[]): string[] {
  return [...new Set([...running, ...deliveries.map((delivery) => delivery.slug).filter((slug) => slug !== '')])];
}
