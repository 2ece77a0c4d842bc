import { useEffect, type ReactNode } from 'react';

import { useNavigation } from './viewState';

export interface Views {
  program(slug: string): ReactNode;
  all(): ReactNode;
  activity(): ReactNode;
  settings(): ReactNode;
}

const firstViewMark = 'zandori:first-view';

export function MainArea({ views }: { views: Views }) {
  const { view } = useNavigation();

  // Start-up time is measured to this mark (bench/ui).
  useEffect(() => {
    if (performance.getEntriesByName(firstViewMark).length === 0) performance.mark(firstViewMark);
  }, []);

  switch (view.kind) {
    case 'settings':
      return (
        <main className="main" data-view="settings">
          {views.settings()}
        </main>
      );
    case 'activity':
      return (
        <main className="main" data-view="activity">
          {views.activity()}
        </main>
      );
    case 'all':
      return (
        <main className="main" data-view="all">
          {views.all()}
        </main>
      );
    case 'detail':
      // Keyed by slug: a program page never carries state over to another program.
      return (
        <main key={view.slug} className="main" data-view="detail" data-slug={view.slug}>
          {views.program(view.slug)}
        </main>
      );
  }
}
